/*
 * Maps logical keys to screen action codes and sorts keys into classes. kMaps holds each key's
 * action under map 0 and under map 1. Command actions come from CommandAction and the 1-based
 * positions in kScreenCommands, so BLS, at position 13, gives 13 x 256 + 25 = 3353.
 */
#include "screens/keys.h"

namespace rt {

namespace {

constexpr std::uint16_t cmd(int n) { return CommandAction(static_cast<std::uint16_t>(n)); }
// Command numbers in the command list.
constexpr int PRV = 3, NXT = 5, FND = 7, INS = 9, DEL = 10, NLS = 12, BLS = 13, IMP = 14, MDE = 15, DDE = 16,
              PRN = 17;

struct MapEntry {
    int key;
    std::uint16_t map0, map1;
};
// Key 14 has NLS only under map 0, while keys 13 and 21 differ between the maps. Keys that are not
// listed give 0.
constexpr MapEntry kMaps[] = {
    {0, 1, 1},          {3, 21, 21},          {8, 2, 2},            {9, 1, 1},
    {11, 19, 19},       {12, 20, 20},         {13, cmd(BLS), cmd(MDE)}, {14, cmd(NLS), 0},
    {15, cmd(PRN), cmd(PRN)}, {16, cmd(FND), cmd(FND)}, {17, cmd(IMP), cmd(IMP)}, {18, cmd(DEL), cmd(DEL)},
    {19, cmd(INS), cmd(INS)}, {20, cmd(DDE), cmd(DDE)}, {21, cmd(DDE), cmd(MDE)}, {22, 32, 32},
    {23, cmd(PRV), cmd(PRV)}, {28, 31, 31},       {29, cmd(NXT), cmd(NXT)}, {32, 22, 22},
};

}  // namespace

std::uint16_t KeyMapAction(int keymap, int logicalKey) {
    if (keymap != 0 && keymap != 1) return 0;
    for (const MapEntry& e : kMaps)
        if (e.key == logicalKey) return keymap ? e.map1 : e.map0;
    return 0;
}

int KeyClass(int k) {
    switch (k) {
        case 0:
        case 9: return keyclass::FORWARD;
        case 8: return keyclass::BACKWARD;
        case 28: return keyclass::VFORWARD;
        case 22: return keyclass::VBACKWARD;
        case 29: return keyclass::PFORWARD;
        case 23: return keyclass::PBACKWARD;
        case 32: return keyclass::END;
        case 3: return keyclass::ESCAPE;
        // The cases above cover only keys outside 11-21, so 11 through 21 are all function keys.
        // That includes 19, which is also a navigation key.
        default: return k >= 11 && k <= 21 ? keyclass::FUNCTION : 0;
    }
}

bool KeyIsNavigation(int k) {
    return k == 0 || k == 8 || k == 9 || k == 19 || k == 22 || k == 23 || k == 28 || k == 29 || k == 32;
}
bool KeyIsPage(int k) { return k == 23 || k == 29; }
bool KeyAccepts(int k) { return k == 0 || k == 9 || k == 28 || k == 29 || k == 32; }

}  // namespace rt
