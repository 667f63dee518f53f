// The entries of the environment table (StringArea table 0, area::ENV):
// the configuration of the running application. Start-up and the
// environment module (core/environ.h) fill them; every layer reads them.
#pragma once
#include <cstdint>

namespace rt {

namespace envstr {
constexpr std::uint16_t LOCALE = 0;      // messages 0019 and 0117 and a blank, NUL-separated
constexpr std::uint16_t CMDLINE = 1;     // the normalised command line
constexpr std::uint16_t APNAME = 2;      // "id:name"; the prefix is the id's first two characters
constexpr std::uint16_t APDESC = 3;      // application description
constexpr std::uint16_t LANGMODULE = 4;  // language code
constexpr std::uint16_t DOCPATH = 5;     // data folder, or a comma list of them
constexpr std::uint16_t DOCS = 6;        // documents folder
constexpr std::uint16_t HELPPATH = 7;    // help folder
constexpr std::uint16_t FUNCLIST = 8;    // cached built-in function names
constexpr std::uint16_t BUTLABELS = 9;   // report window button labels
constexpr std::uint16_t MASKPARMS = 10;  // decimal places of numeric masks
constexpr std::uint16_t DATABASE = 11;   // host, database, user, password
constexpr std::uint16_t DATABASE2 = 12;  // second database connection
}  // namespace envstr

}  // namespace rt
