# Wraps a PNG image in an .ico file of one entry (Windows reads PNG icons since Vista):
#   cmake -DPNG=in.png -DICO=out.ico -P png_to_ico.cmake
file(SIZE ${PNG} size)
# Width and height: the IHDR chunk's first two 32-bit big-endian fields, at byte 16.
file(READ ${PNG} ihdr OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING ${ihdr} 6 2 width)
string(SUBSTRING ${ihdr} 14 2 height)
string(SUBSTRING ${ihdr} 0 6 width_high)
string(SUBSTRING ${ihdr} 8 6 height_high)
if(NOT width_high STREQUAL "000000" OR NOT height_high STREQUAL "000000")
  message(FATAL_ERROR "${PNG}: an icon is at most 255 pixels across")
endif()

# The size as four little-endian bytes.
set(size_bytes "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${byte}" 2 -1 byte)
  string(LENGTH "${byte}" length)
  if(length LESS 2)
    set(byte "0${byte}")
  endif()
  string(APPEND size_bytes "\\x${byte}")
endforeach()

# ICONDIR (reserved, type 1, one image), then ICONDIRENTRY (width, height, no palette, reserved,
# 1 plane, 32 bits, the size, the image at byte 22), then the PNG itself.
set(header "\\x00\\x00\\x01\\x00\\x01\\x00\\x${width}\\x${height}\\x00\\x00\\x01\\x00\\x20\\x00")
string(APPEND header "${size_bytes}\\x16\\x00\\x00\\x00")
execute_process(
  COMMAND bash -c "printf '${header}' >\"$1\" && cat \"$2\" >>\"$1\"" bash ${ICO} ${PNG}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${ICO}")
endif()
