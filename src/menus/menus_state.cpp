/*
 * Builds one JSON object from the last pointer position and what DumpPanels adds.
 */
#include "menus/menus_state.h"

#include "menus/menu_input.h"
#include "menus/menu_kit.h"

nlohmann::json MenusState() {
    nlohmann::json state;
    state["pointer"] = {{"x", lastPointerX}, {"y", lastPointerY}};
    DumpPanels(state);
    return state;
}
