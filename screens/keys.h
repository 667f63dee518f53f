// The two key maps (logical key -> action code), the classes of the last
// key and the command list of action codes n x 256 + 25.
#pragma once
#include <cstdint>
#include <string_view>

namespace rt {

constexpr std::string_view kScreenCommands = "NEW,TOP,PRV,RLD,NXT,BOT,FND,SVE,INS,DEL,LST,NLS,BLS,IMP,MDE,DDE,PRN,TSL";
constexpr std::uint16_t CMD_CONFIRM = 100;

// The action code of command n (1 = NEW, 100 = confirm).
constexpr std::uint16_t CommandAction(std::uint16_t n) { return static_cast<std::uint16_t>(n * 256 + 25); }
// Command number of an action code, 0 when it is no command.
constexpr std::uint16_t ActionCommand(std::uint16_t action) {
    return (action & 0xFF) == 25 ? static_cast<std::uint16_t>(action >> 8) : 0;
}

// The action of a logical key (0-32) under key map 0 or 1; 0 for no action,
// another map or a key outside the maps.
std::uint16_t KeyMapAction(int keymap, int logicalKey);

// Key classes.
namespace keyclass {
constexpr int FUNCTION = 1, FORWARD = 2, BACKWARD = 4, VFORWARD = 10, VBACKWARD = 12, PFORWARD = 0x12,
              PBACKWARD = 0x14, ESCAPE = 0x20, END = 0x40;
}
// The class of a logical key (0 for keys of no class).
int KeyClass(int logicalKey);
// Navigation keys: 0, 8, 9, 19, 22, 23, 28, 29, 32; page keys 23 and 29.
bool KeyIsNavigation(int logicalKey);
bool KeyIsPage(int logicalKey);
// A key that accepts a screen: forward keys, Down, PgDn and Ctrl+End.
bool KeyAccepts(int logicalKey);

}  // namespace rt
