// The faults of JPEG entropy-coded data that libjpeg only warns about, and the texts they fail
// with: shared by the JPEG decoder and by the TIFF decoder for its JPEG-compressed strips.
#pragma once

#include <string_view>

namespace kiv::decode::detail {

// The text of a warning that means blocks of the image are missing, which libjpeg would fill
// with grey (the data stops at a marker, a code its table does not hold, a lost restart
// marker), by libjpeg's message code; nullptr for any other warning.
const char* jpeg_damage_text(int msg_code);

// The same for a warning as libjpeg words it, which is all libtiff hands on. libtiff shows only
// the first warning of each strip or tile, so stray bytes before a restart marker count too:
// they are the data of the interval after a lost marker, met before the marker is missed.
const char* jpeg_damage_text(std::string_view message);

}  // namespace kiv::decode::detail
