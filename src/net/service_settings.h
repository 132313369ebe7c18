// Where the program's web links point: the publisher's site (home page,
// subscription page, the address quoted in the recommendation mail) and the
// online high-score service. Built-in defaults; tests may replace them.
#pragma once

#include <string>
#include <string_view>

struct ServiceSettings {
    std::string publisherRoot;     // scheme and host of the publisher's site, no trailing '/'
    std::string publisherAddress;  // the address quoted in the recommendation mail
    std::string serviceRoot;       // scheme and host of the high-score service, no trailing '/'
};

ServiceSettings DefaultServiceSettings();
const ServiceSettings& CurrentServiceSettings();
void SetServiceSettings(const ServiceSettings& values);

// Every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view text);

std::string PublisherHomeUrl();       // main-menu item 5
std::string SubscribeUrl();           // main-menu item 8
std::string RecommendationMailUrl();  // main-menu item 7: a mailto: link with no recipient
// The online high-score page of one table (1..3).
std::string WorldPageUrl(int table);
