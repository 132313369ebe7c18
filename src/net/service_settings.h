// Where the program's web links point: the publisher's site (home page,
// subscription page, the address quoted in the recommendation mail) and the
// online high-score service. Built-in defaults and the environment; tests may
// replace them.
#pragma once

#include <string>
#include <string_view>

struct ServiceSettings {
    std::string publisherRoot;     // scheme and host of the publisher's site, no trailing '/'
    std::string publisherAddress;  // the address quoted in the recommendation mail
    std::string serviceRoot;       // scheme and host of the high-score service, no trailing '/'
};

// The service root: BRIMHOLLOW_SCORES_URL when it is set to an http(s) address,
// otherwise the build's default (the CMake cache variable BRIM_SCORES_URL).
ServiceSettings DefaultServiceSettings();
std::string BuildDefaultServiceRoot();
// The root for a value of BRIMHOLLOW_SCORES_URL (null when unset), without a trailing '/'.
std::string ServiceRootFrom(const char* environmentValue);
const ServiceSettings& CurrentServiceSettings();
void SetServiceSettings(const ServiceSettings& values);

// Every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view text);

std::string PublisherHomeUrl();       // main-menu item 5
std::string SubscribeUrl();           // main-menu item 8
std::string RecommendationMailUrl();  // main-menu item 7: a mailto: link with no recipient
// The online high-score page of one table (1..3). After a result of that
// table went up and the service gave its number, the page opens at the
// player's row (the number is public: its replay link shows it too).
std::string WorldPageUrl(int table);
// The service's number of the result just sent to table 1..3 (the worker
// thread tells it); a new service root forgets it.
void RememberSentResult(int table, long long resultId);
