// The record entry: which row a result earns, the row stored byte for byte,
// the keys and the pointer of the screen.
#include <cstring>

#include "game/host.h"
#include "menus/opt_menu.h"
#include "menus/record_input_menu.h"
#include "net/conn_thread.h"
#include "net/service_settings.h"
#include "support/menu_fixture.h"

namespace menus_test {
namespace {

class RecordInputTest : public MenuTest {
protected:
    // A game that has just ended with `score` at difficulty 2.
    void EndGameWith(std::int32_t score) {
        difficulty = 2;
        startGameMenu.StartGame();
        Frame();
        recordInputMenu = TRecordInputMenu{};
        recordInputMenu.Create();
        game.SetScore(score);
        Drain();
    }
};

TEST_F(RecordInputTest, ARowIsEarnedOnlyByBeatingIt) {
    // Table 2 holds 3000, 2700, ..., 300.
    struct Case {
        std::int32_t score;
        int row;
    };
    for (const Case& c : {Case{3001, 1}, Case{2700, 3}, Case{2701, 2}, Case{301, 10}, Case{300, 0},
                          Case{0, 0}})
        EXPECT_EQ(RecordRowFor(2, c.score), c.row) << c.score;
}

TEST_F(RecordInputTest, SavingMovesTheRowsBelowDownByteForByte) {
    EndGameWith(2700);  // ties row 2: takes row 3
    records.rows[1][2].unused = 0x5A;  // a byte of a row that moves
    const RecordTable before = records;
    ASSERT_TRUE(OfferRecordEntry());
    EXPECT_EQ(recordPosition, 3);
    EXPECT_EQ(gameState, gsRecordInputName);
    recordInputMenu.name = "Hunter";
    recordInputMenu.country = "Wales";
    recordInputMenu.SaveRecord();

    EXPECT_EQ(gameState, gsConfirmSendResult);
    EXPECT_TRUE(MeshVisible(exitMenu.panel.mesh));
    for (int r = 0; r < 2; ++r) EXPECT_EQ(std::memcmp(&records.rows[1][r], &before.rows[1][r], 16), 0);
    EXPECT_EQ(RowName(records.rows[1][2]), "Hunter");
    EXPECT_EQ(records.rows[1][2].score, 2700);
    for (int r = 3; r < 10; ++r)
        EXPECT_EQ(std::memcmp(&records.rows[1][r], &before.rows[1][r - 1], 16), 0) << r;
    EXPECT_EQ(std::memcmp(records.rows[0], before.rows[0], sizeof before.rows[0]), 0);
    // Both files are written, the country with the settings.
    EXPECT_EQ(CountryText(settings), "Wales");
    const auto written = TakeWritten();
    EXPECT_NE(std::find(written.begin(), written.end(), RecordsPath()), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), SettingsPath()), written.end());
    const auto onDisk = ReadFile("data/records.dat");
    ASSERT_EQ(onDisk.size(), sizeof records);
    EXPECT_EQ(std::memcmp(onDisk.data(), &records, sizeof records), 0);
}

TEST_F(RecordInputTest, AFailedSaveIsToldOnceAndTheNextSaveTriesAgain) {
    EndGameWith(2701);
    ASSERT_TRUE(OfferRecordEntry());
    const auto recordsBefore = ReadFile("data/records.dat");
    // Folders where the temporary files go: neither file can be replaced, even by root.
    fs::create_directory("data/records.dat.tmp");
    fs::create_directory("data/settings.dat.tmp");
    plat::headless::TakeBoxesShown();
    recordInputMenu.name = "Hunter";
    recordInputMenu.country = "Wales";
    recordInputMenu.SaveRecord();

    const auto boxes = plat::headless::TakeBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    for (const std::string& path : {RecordsPath(), SettingsPath()})
        EXPECT_NE(boxes[0].text.find(path + " cannot be written: "), std::string::npos)
            << boxes[0].text;
    // The game goes on with the row and the country in memory.
    EXPECT_EQ(gameState, gsConfirmSendResult);
    EXPECT_EQ(RowName(records.rows[1][1]), "Hunter");
    EXPECT_EQ(CountryText(settings), "Wales");
    EXPECT_EQ(ReadFile("data/records.dat"), recordsBefore);

    // The next save, once the way is clear, writes what memory holds, silently.
    fs::remove("data/records.dat.tmp");
    fs::remove("data/settings.dat.tmp");
    editedSettings = settings;
    optMenu.ApplySettings();
    EXPECT_TRUE(plat::headless::TakeBoxesShown().empty());
    Settings saved{};
    const auto bytes = ReadFile("data/settings.dat");
    ASSERT_EQ(bytes.size(), sizeof saved);
    std::memcpy(&saved, bytes.data(), sizeof saved);
    EXPECT_EQ(CountryText(saved), "Wales");
}

TEST_F(RecordInputTest, TheLastRowIsReplacedWithoutMovingAny) {
    EndGameWith(301);
    const RecordTable before = records;
    ASSERT_TRUE(OfferRecordEntry());
    recordInputMenu.SaveRecord();
    EXPECT_EQ(std::memcmp(records.rows[1], before.rows[1], 9 * 16), 0);
    EXPECT_EQ(records.rows[1][9].score, 301);
}

TEST_F(RecordInputTest, TypingMovingAndLeaving) {
    EndGameWith(5000);
    settings.addTextLength = 3;
    std::memcpy(settings.addText, "Oslo", 4);
    ASSERT_TRUE(OfferRecordEntry());
    EXPECT_EQ(recordInputMenu.country, "Osl");  // refilled from the setting, its length counts

    Press(keys::LeftShift);
    impact::headless::SetKey(keys::LeftShift, true);
    Press(20);  // T with Shift
    impact::headless::SetKey(keys::LeftShift, false);
    Press({keys::Enter, 23});  // I and Enter together: the letter wins
    EXPECT_EQ(recordInputMenu.name, "Ti");
    EXPECT_EQ(gameState, gsRecordInputName);
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecordInput);
    EXPECT_EQ(recordInputMenu.focus, 1);

    struct Step {
        int key;
        int focus;
        std::uint8_t state;
    };
    const Step steps[] = {
        {keys::Down, 2, gsRecordInputCountry}, {keys::Down, 3, gsRecordInput},
        {keys::Down, 4, gsRecordInput},        {keys::Down, 1, gsRecordInputName},
        {keys::Up, 4, gsRecordInput},          {keys::Up, 3, gsRecordInput},
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(recordInputMenu.focus, step.focus);
        EXPECT_EQ(gameState, step.state);
    }
    // Esc and Enter together leave without saving.
    const RecordTable before = records;
    Press({keys::Esc, keys::Enter});
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_TRUE(inMainMenu);
    EXPECT_EQ(std::memcmp(&records, &before, sizeof records), 0);
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_FALSE(MeshVisible(recordInputMenu.panel.mesh));
}

TEST_F(RecordInputTest, KeysOfOneFrameActInOrderUntilOneChangesTheState) {
    // Up and Down that leave the state as it is let the frame's later keys act.
    struct Case {
        std::uint8_t state;
        int focus;
        std::initializer_list<int> keys;
        std::uint8_t afterState;
        int afterFocus;
    };
    const Case cases[] = {
        {gsRecordInput, 4, {keys::Up, keys::Enter}, gsConfirmSendResult, 3},  // saves
        {gsRecordInput, 3, {keys::Down, keys::Enter}, gsMainMenu, 4},        // leaves
        {gsRecordInput, 3, {keys::Up, keys::Down}, gsRecordInputCountry, 2},  // Up changed the state
        {gsRecordInputName, 2, {keys::Up, keys::Down}, gsRecordInputCountry, 2},
        {gsRecordInputName, 1, {keys::Up, keys::Down}, gsRecordInput, 4},
    };
    for (const Case& c : cases) {
        EndGameWith(5000);
        ASSERT_TRUE(OfferRecordEntry());
        gameState = c.state;
        recordInputMenu.focus = static_cast<std::uint8_t>(c.focus);
        Press(c.keys);
        EXPECT_EQ(gameState, c.afterState) << int(c.state) << " focus " << c.focus;
        EXPECT_EQ(recordInputMenu.focus, c.afterFocus) << int(c.state) << " focus " << c.focus;
        if (c.afterState == gsConfirmSendResult) {
            EXPECT_EQ(records.rows[1][0].score, 5000);
            exitMenu.Hide();
        }
        records = DefaultRecordTable();
    }
}

TEST_F(RecordInputTest, LettersComeFromTheLayoutInTheCaseItGives) {
    EndGameWith(5000);
    ASSERT_TRUE(OfferRecordEntry());
    recordInputMenu.name.clear();
    Frame();
    EXPECT_TRUE(iTextInputOn());
    // A German keyboard: Z and Y swap places, the key right of P types ü,
    // the 2 key types a digit.
    impact::headless::SetKeyText(21, "z");
    impact::headless::SetKeyText(44, "y");
    impact::headless::SetKeyText(26, "\xC3\xBC");
    impact::headless::SetKeyText(3, "2");
    Press(44);
    Press(21);
    Press(3);
    impact::headless::SetKey(keys::LeftShift, true);
    Press(26);
    impact::headless::SetKey(keys::LeftShift, false);
    EXPECT_EQ(recordInputMenu.name, "yz\xDC");
    // Text that comes without a key (an input method): Latin-1 letters only.
    for (const char* text : {"\xC3\xB1", "\xE2\x82\xAC", "!", "\xC3\x9F"}) {
        impact::headless::TypeText(text);
        Frame();
    }
    EXPECT_EQ(recordInputMenu.name, "yz\xDC\xF1\xDF");
    // Ten bytes at most.
    for (int i = 0; i < 8; ++i) Press(30);
    EXPECT_EQ(recordInputMenu.name, "yz\xDC\xF1\xDF" "aaaaa");
    Press(keys::Backspace);
    EXPECT_EQ(recordInputMenu.name, "yz\xDC\xF1\xDF" "aaaa");

    // Text input is on only while a field is being edited.
    Press(keys::Enter);
    EXPECT_EQ(gameState, gsRecordInput);
    EXPECT_FALSE(iTextInputOn());
    Press(keys::Down);
    EXPECT_EQ(gameState, gsRecordInputCountry);
    EXPECT_TRUE(iTextInputOn());
}

TEST_F(RecordInputTest, TheBossKeyHushesTheGamesTrackAndCancelStopsIt) {
    // After a game over the level's music goes on under the entry.
    EndGameWith(5000);
    ASSERT_TRUE(OfferRecordEntry());
    ASSERT_TRUE(impact::Sound(gameMusic).playing);
    Press(settings.bossKey);
    EXPECT_EQ(impact::Sound(gameMusic).volume, 0.0f);
    EXPECT_EQ(impact::Sound(menuMusic).volume, 0.0f);
    Frame();  // shown again
    EXPECT_EQ(impact::Sound(gameMusic).volume, 1.0f);

    Press(keys::Esc);
    EXPECT_EQ(gameState, gsMainMenu);
    EXPECT_FALSE(impact::Sound(gameMusic).playing);
    EXPECT_TRUE(impact::Sound(menuMusic).playing);
}

TEST_F(RecordInputTest, PointerOverAFieldStartsTypingInIt) {
    EndGameWith(5000);
    ASSERT_TRUE(OfferRecordEntry());
    recordInputMenu.focus = 3;
    // The country field: world (0, -3) is pixel (400, 375).
    HoverAt(400, 375);
    EXPECT_EQ(recordInputMenu.focus, 2);
    EXPECT_EQ(gameState, gsRecordInputCountry);
    const auto [cx, cy] = Centre(recordInputMenu.cancelButton);
    ClickAt(cx, cy);
    EXPECT_EQ(gameState, gsMainMenu);
}

TEST_F(RecordInputTest, LeavingAGameWithAGoodScoreOffersTheEntry) {
    EndGameWith(0);
    game.AddScore(2800);
    exitMenu.EndGame();
    EXPECT_EQ(gameState, gsRecordInputName);
    EXPECT_EQ(recordPosition, 2);
    EXPECT_TRUE(MeshVisible(recordInputMenu.panel.mesh));
    Frame();
    const auto texts = PrintedTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Your score is 2800"), texts.end());
}

}  // namespace
}  // namespace menus_test

namespace menus_test {
namespace {

TEST_F(RecordInputTest, AFailedSendOffersARepeatAndNoGoesToTheTables) {
    ServiceSettings unreachable = CurrentServiceSettings();
    unreachable.serviceRoot = "http://127.0.0.1:1";  // nothing listens there
    SetServiceSettings(unreachable);
    EndGameWith(5000);
    ASSERT_TRUE(OfferRecordEntry());
    recordInputMenu.SaveRecord();
    exitMenu.focus = 1;
    Press(keys::Enter);  // yes: send
    EXPECT_EQ(gameState, gsSending);
    EXPECT_TRUE(PrintedTexts() == std::vector<std::string>{"Please wait..."});
    ASSERT_TRUE(connThread.WaitFor(std::chrono::seconds(20)));
    Frame();
    EXPECT_EQ(gameState, gsConnectFailed);
    Frame();
    EXPECT_TRUE((PrintedTexts() == std::vector<std::string>{"Can't connect", "to server! Repeat?"}));
    EXPECT_TRUE(MeshVisible(exitMenu.panel.mesh));

    Press(keys::Esc);  // no: the tables, without sending
    EXPECT_EQ(gameState, gsRecords);
    EXPECT_TRUE(inMainMenu);
    EXPECT_TRUE(recordsMenu.open);
    EXPECT_FALSE(MeshVisible(exitMenu.panel.mesh));
    EXPECT_FALSE(MeshVisible(gameView.hudPanel.mesh));
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_EQ(connThread.RequestsMade().back().kind, "version");
    SetServiceSettings(DefaultServiceSettings());
}

}  // namespace
}  // namespace menus_test
