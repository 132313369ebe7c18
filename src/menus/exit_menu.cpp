/*
 * Runs the yes/no questions shown over the game: leaving the game, leaving to the menu, clearing a
 * score table, sending a result and retrying a failed connection. One panel and one pair of
 * buttons serve them all, and gameState alone tells which question is open. It picks the text in
 * DrawTexts and the action in Answer. Keys and the pointer move a shared focus, 1 for yes and 2
 * for no, and both end in Answer. The functions Answer calls hide the panel and move the game on,
 * and their order matters because Hide also reads gameState.
 */
#include "menus/exit_menu.h"

#include <nlohmann/json.hpp>

#include "common/music.h"
#include "common/save_report.h"
#include "common/switches.h"
#include "game/game.h"
#include "game/replay_session.h"
#include "game/host.h"
#include "menus/menu_kit.h"
#include "menus/screen_flow.h"
#include "storage/player_files.h"
#include "storage/replay_library.h"

TExitMenu exitMenu;

namespace {

constexpr const char* kFormsPack = "data\\Forms.dat";

struct Line {
    const char* text;
    float x, y;
};
struct Question {
    std::uint8_t state;
    Color4 colour;
    float scale;
    Line lines[3];
    // How many of the three slots are filled. The rest have a null text, so a two-line question
    // such as gsConnectFailed must stop before lines[2].
    int lineCount;
};
constexpr Question kQuestions[] = {
    {gsConfirmExitGame, {1, 0.2f, 0.2f, 1}, 0.5f, {{"Exit The Game?", -3.5f, 1}}, 1},
    {gsConfirmExitToMenu, {1, 0.2f, 0.2f, 1}, 0.5f, {{"Exit To Menu?", -3.5f, 1}}, 1},
    {gsConfirmSendResult,
     {1, 0.2f, 0.2f, 1},
     0.4f,
     {{"Send The Result", -3.5f, 2}, {"To World's", -3.5f, 1}, {"Highscores page?", -3.5f, 0}},
     3},
    {gsConfirmClearRecords,
     {1, 0.2f, 0.2f, 1},
     0.5f,
     {{"Do You Want To", -3.5f, 2}, {"Clear The High", -3.5f, 1}, {"Scores Table?", -3.5f, 0}},
     3},
    {gsSending, {1, 0, 0, 1}, 0.5f, {{"Please wait...", -3.5f, 0}}, 1},
    {gsConnectFailed,
     {1, 0, 0, 1},
     0.4f,
     {{"Can't connect", -2.9f, 1}, {"to server! Repeat?", -4.2f, 0}},
     2},
};

}  // namespace

// gsSending is left out although it has a row in kQuestions: it shows text but has no buttons to
// answer with.
bool IsQuestionState(std::uint8_t state) {
    return state == gsConfirmExitGame || state == gsConfirmClearRecords ||
           state == gsConfirmExitToMenu || state == gsConfirmSendResult ||
           state == gsConnectFailed;
}

void TExitMenu::Create() {
    Build();
    focus = 1;
}

// Leaves focus alone, so the pictures can be built again without moving the choice; Create sets
// it.
void TExitMenu::Build() {
    panel.CreateFromPack(kFormsPack, 3, 1001408, 400, 300, 512, 256, 20, 1);
    yesButton.Create(kFormsPack, 4, 5, 1001405, 1001404, 200, 300, 200, 100, 21, 0);
    noButton.Create(kFormsPack, 6, 7, 1001407, 1001406, 400, 300, 200, 100, 21, 0);
    yesButton.SetInsets(30, 20);
    noButton.SetInsets(30, 20);
}

void TExitMenu::Show() {
    panel.Show();
    yesButton.Show();
    noButton.Show();
}

// Call this while gameState still holds the question being closed. Once the state has moved on,
// the test below no longer sees a result question and the scenery stays as it was.
void TExitMenu::Hide() {
    panel.Hide();
    yesButton.Hide();
    noButton.Hide();
    // After the questions about a finished game's result the game's scene
    // makes way for the menu's scenery.
    if (gameState == gsConfirmSendResult || gameState == gsConnectFailed) {
        GameSceneToMenuScenery();
    }
}

void TExitMenu::Toggle() {
    focus = focus == 1 ? 2 : 1;
    PlayMoveSound();
}

void TExitMenu::Update() {
    yesButton.Update();
    noButton.Update();
    if (focus == 1) {
        yesButton.HighlightOn();
        noButton.HighlightOff();
    } else {
        yesButton.HighlightOff();
        noButton.HighlightOn();
    }
}

void TExitMenu::Frame() {
    if (IsQuestionState(gameState)) {
        Update();
    } else if (gameState == gsSending) {
        DrawTexts();  // "Please wait...": the state takes no input, so no panel owns it
    }
}

void TExitMenu::Dump(nlohmann::json& menus) const { menus["exitMenu"] = {{"focus", focus}}; }

// Clears the old prints even when no row matches the state.
void TExitMenu::DrawTexts() {
    iPrintsHide();
    for (const Question& question : kQuestions) {
        if (question.state != gameState) continue;
        const Color4& c = question.colour;
        iPrintColorSet(c.r, c.g, c.b, c.a);
        const Vec2 scale{question.scale, question.scale};
        for (int i = 0; i < question.lineCount; ++i) {
            const Vec2 at{question.lines[i].x, question.lines[i].y};
            iPrint(question.lines[i].text, &at, &scale, 0.1f, firstFont);
        }
        // Only the pure red rows, waiting and failed connection, have a green of 0 and put the
        // print colour back to white; the rows with 0.2 leave theirs set.
        if (c.g == 0) iPrintColorSet(1, 1, 1, 1);
        return;
    }
}

void TExitMenu::Keys() {
    for (int key : {keys::Up, keys::Down, keys::Left, keys::Right}) {
        // Each arrow toggles, whatever its direction, so two clicked in one frame cancel out.
        if (MenuKeyClick(key)) Toggle();
    }
    if (MenuKeyClick(keys::Enter)) {
        Answer(focus == 1);
        // Answer may have changed gameState, and an Esc in the same frame would then answer a
        // different question.
        return;  // one answer per frame
    }
    if (MenuKeyClick(keys::Esc)) Answer(false);
}

// Off both buttons the focus stays where it was, and the sound plays only when it really changes.
void TExitMenu::Hover(int px, int py) {
    const std::uint8_t before = focus;
    if (yesButton.Contains(px, py)) focus = 1;
    if (noButton.Contains(px, py)) focus = 2;
    if (focus != before) PlayMoveSound();
}

void TExitMenu::Click(int px, int py) {
    if (yesButton.Contains(px, py)) {
        Answer(true);
    } else if (noButton.Contains(px, py)) {
        Answer(false);
    }
}

void TExitMenu::Answer(bool yes) {
    switch (gameState) {
        case gsConfirmExitGame:
            if (yes) {
                iExit();
            } else {
                CancelExit();
            }
            break;
        case gsConfirmClearRecords:
            if (yes) {
                ClearShownTable();
            } else {
                BackToRecords();
            }
            break;
        case gsConfirmExitToMenu:
            if (yes) {
                EndGame();
            } else {
                Resume();
            }
            break;
        case gsConfirmSendResult:
        // Yes after a failed connection sends again, and no drops the result just as it does at
        // the first question.
        case gsConnectFailed:
            if (yes) {
                SendResult();
            } else {
                Decline();
            }
            break;
        default:
            break;
    }
}

void TExitMenu::CancelExit() {
    iPrintsHide();
    Hide();
    BackToMainMenu();
    CloseAllPanels();
    PlayClickSound();
}

void TExitMenu::BackToRecords() {
    iPrintsHide();
    SwitchState(gsRecords);
    Hide();
    ToRecords();
    PlayClickSound();
}

void TExitMenu::ClearShownTable() {
    // The file is replaced in one step, never deleted first, so a failed
    // write leaves the old tables on disk.
    ClearRecordTable(records, ShownRecordTable());
    ReportFailedSave({SaveRecords(), ClearTableReplays(ShownRecordTable())});
    iPrintsHide();
    Hide();
    ToRecords();
    PlayClickSound();
}

void TExitMenu::Decline() {
    iPrintsHide();
    // Before ReturnToMainMenu, while the state is still the result question, so that Hide swaps
    // the scenery.
    Hide();
    ReturnToMainMenu(GameMusicExit::Keep);
    ToRecords();
}

void TExitMenu::Resume() {
    iPrintsHide();
    Hide();
    SwitchState(gsPlaying);
    iSpriteHide(cursorSprite);
    SetGameMusicVolume(1.0f);
}

// The menu is entered here only when OfferRecordEntry returns false.
void TExitMenu::EndGame() {
    EndRecordedGame(ReplayEnding::LeftByPlayer);
    gameOverPicture.Hide();
    gameView.dimmer.Hide();
    // Back in the menus with their music, and the game's track at full
    // volume again for the next game.
    if (!OfferRecordEntry()) ReturnToMainMenu(GameMusicExit::FullVolume);
    Hide();
}
