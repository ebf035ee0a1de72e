#pragma once

#include <QByteArray>
#include <string_view>

namespace tdwl {

// The bytes of the named WAVE resource; the name matches regardless of case ("t2" finds T2).
// Empty when there is no such sound.
QByteArray FindSoundResource(std::string_view name);

}  // namespace tdwl
