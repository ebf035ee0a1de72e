# tdwl_version_resource(TARGET DESCRIPTION): the program's version block (file and product
# version from project(), product name, description, copyright) compiled into a Windows program.
function(tdwl_version_resource target description)
  string(REPLACE "." "," tdwl_rc_version "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(tdwl_rc_name ${target})
  set(tdwl_rc_description "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
