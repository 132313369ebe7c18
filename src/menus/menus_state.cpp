#include "menus/menus_state.h"

#include <algorithm>
#include <string>

#include "common/switches.h"
#include "engine/latin1.h"
#include "menus/controls_menu.h"
#include "menus/exit_menu.h"
#include "menus/help_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_kit.h"
#include "menus/opt_menu.h"
#include "menus/record_input_menu.h"
#include "menus/records_menu.h"
#include "menus/start_game_menu.h"

namespace {

nlohmann::json SettingsJson(const Settings& s) {
    const std::size_t length = std::min<std::size_t>(s.addTextLength, kShortTextMax);
    return {{"windowed", s.windowed},
            {"soundOn", s.soundOn},
            {"musicOn", s.musicOn},
            {"addText", Utf8FromLatin1(std::string(s.addText, length))},
            {"bossKey", s.bossKey},
            {"bossKeyShift", s.bossKeyShift},
            {"bossKeyAlt", s.bossKeyAlt},
            {"bossKeyCtrl", s.bossKeyCtrl}};
}

}  // namespace

nlohmann::json MenusState() {
    nlohmann::json state;
    state["pointer"] = {{"x", lastPointerX}, {"y", lastPointerY}};
    state["mainMenu"] = {{"focus", mainMenu.selected}, {"decorationPhase", decorationPhase}};
    state["helpMenu"] = {{"focus", helpMenu.focus},
                         {"open", helpMenu.open},
                         {"fade", helpMenu.fade},
                         {"page", helpMenu.page}};
    state["exitMenu"] = {{"focus", exitMenu.focus}};
    state["optMenu"] = {{"focus", optMenu.focus},
                        {"open", optMenu.open},
                        {"fade", optMenu.fade},
                        {"caretVisible", optMenu.caretVisible},
                        {"editedSettings", SettingsJson(editedSettings)}};
    // The bindings themselves are in the dump's "controls" section.
    state["controlsMenu"] = {{"focus", controlsMenu.focus},
                             {"open", controlsMenu.open},
                             {"fade", controlsMenu.fade},
                             {"capturing", gameState == gsControlsCapture},
                             {"notice", controlsMenu.noticeFrames > 0 ? controlsMenu.notice : ""}};
    state["recordsMenu"] = {{"focus", recordsMenu.focus},
                            {"open", recordsMenu.open},
                            {"fade", recordsMenu.fade},
                            {"shownTable", recordsMenu.shownTable},
                            {"onTables", recordsMenu.onTables}};
    state["startGameMenu"] = {{"focus", startGameMenu.focus},
                              {"open", startGameMenu.open},
                              {"fade", startGameMenu.fade},
                              {"choosing", startGameMenu.choosing}};
    state["recordInputMenu"] = {{"focus", recordInputMenu.focus},
                                {"name", Utf8FromLatin1(recordInputMenu.name)},
                                {"country", Utf8FromLatin1(recordInputMenu.country)},
                                {"caretVisible", recordInputMenu.caretVisible},
                                {"recordPosition", recordPosition}};
    return state;
}
