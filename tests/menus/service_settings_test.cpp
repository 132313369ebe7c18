/*
 * Checks the links built from the service settings: the recommendation mail, the publisher pages
 * and the world score page. The link functions take no address, so a test first stores its own
 * settings with SetServiceSettings and then asks for the URL. The mail link is also decoded again,
 * which checks its encoding and its wording separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/service_settings.h"

namespace {

// Turns %XX back into one byte: "%20" gives a space. The bound i + 2 < size needs both digits
// present, so a cut-off "%2" at the end is copied as it stands.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

class ServiceSettingsTest : public ::testing::Test {
protected:
    // The settings outlive a test, so the defaults go back in for the next one.
    void TearDown() override { SetServiceSettings(DefaultServiceSettings()); }
};

TEST_F(ServiceSettingsTest, MailLinkIsAWellFormedMailtoWithTheTexts) {
    ServiceSettings values = DefaultServiceSettings();
    // The space, '?', '=' and '&' in this address must come out encoded; a raw '&' would start a
    // third field.
    values.publisherAddress = "https://games.example/a b?x=1&y=2";
    SetServiceSettings(values);
    const std::string url = RecommendationMailUrl();
    ASSERT_TRUE(url.starts_with("mailto:?subject="));
    const std::string query = url.substr(std::string("mailto:?").size());
    // Exactly two fields; nothing outside the unreserved set stands unencoded.
    const std::size_t amp = query.find('&');
    ASSERT_NE(amp, std::string::npos);
    EXPECT_EQ(query.find('&', amp + 1), std::string::npos);
    for (char c : query) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
                        c == '_' || c == '~' || c == '%' || c == '=' || c == '&';
        EXPECT_TRUE(ok) << "raw '" << c << "' in " << url;
    }
    EXPECT_EQ(PercentDecode(query.substr(std::string("subject=").size(),
                                         amp - std::string("subject=").size())),
              " The Best Free Games \xE2\x80\x93 Try it now!");
    EXPECT_EQ(PercentDecode(query.substr(amp + std::string("&body=").size())),
              "Hello, take a look at the real free games: https://games.example/a b?x=1&y=2");
}

TEST_F(ServiceSettingsTest, WebLinksFollowTheRoots) {
    SetServiceSettings({"https://pub.example", "https://pub.example", "http://scores.example"});
    EXPECT_EQ(PublisherHomeUrl(), "https://pub.example");
    EXPECT_EQ(SubscribeUrl(), "https://pub.example/subscribe");
    // The table number counts from 1 but type counts from 0, so table 3 asks for type=2.
    EXPECT_EQ(WorldPageUrl(1), "http://scores.example/cgi/version.pl?prg=Brimhollow&show&type=0");
    EXPECT_EQ(WorldPageUrl(3), "http://scores.example/cgi/version.pl?prg=Brimhollow&show&type=2");
}

}  // namespace
