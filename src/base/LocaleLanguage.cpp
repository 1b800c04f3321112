// The user's locale as a Windows language identifier: the localisation
// files name their languages by these numbers.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Localisation.h"

namespace {

// Fallback for empty or unknown locales, and for when no locale variable is set.
constexpr unsigned kEnglishUnitedStates = 1033;

// Pairs a locale key with its identifier. Keys are compared exactly, so LanguageIdFromLocale
// normalises case and separator before each lookup.
struct LocaleLanguage {
  std::string_view locale;  // "ll" for the language's usual form, "ll_CC" for a country
  unsigned languageId;
};

// Identifiers as the old platform numbered them (primary language in the
// low 10 bits, sublanguage above).
constexpr std::array kLanguages = {
    LocaleLanguage{"en", 1033},     LocaleLanguage{"en_US", 1033},  LocaleLanguage{"en_GB", 2057},
    LocaleLanguage{"en_AU", 3081},  LocaleLanguage{"en_CA", 4105},  LocaleLanguage{"en_NZ", 5129},
    LocaleLanguage{"en_IE", 6153},  LocaleLanguage{"en_ZA", 7177},  LocaleLanguage{"en_IN", 16393},
    LocaleLanguage{"de", 1031},     LocaleLanguage{"de_DE", 1031},  LocaleLanguage{"de_CH", 2055},
    LocaleLanguage{"de_AT", 3079},  LocaleLanguage{"de_LU", 4103},  LocaleLanguage{"de_LI", 5127},
    LocaleLanguage{"fr", 1036},     LocaleLanguage{"fr_FR", 1036},  LocaleLanguage{"fr_BE", 2060},
    LocaleLanguage{"fr_CA", 3084},  LocaleLanguage{"fr_CH", 4108},  LocaleLanguage{"fr_LU", 5132},
    LocaleLanguage{"es", 3082},     LocaleLanguage{"es_ES", 3082},  LocaleLanguage{"es_MX", 2058},
    LocaleLanguage{"es_GT", 4106},  LocaleLanguage{"es_CR", 5130},  LocaleLanguage{"es_PA", 6154},
    LocaleLanguage{"es_DO", 7178},  LocaleLanguage{"es_VE", 8202},  LocaleLanguage{"es_CO", 9226},
    LocaleLanguage{"es_PE", 10250}, LocaleLanguage{"es_AR", 11274}, LocaleLanguage{"es_EC", 12298},
    LocaleLanguage{"es_CL", 13322}, LocaleLanguage{"es_UY", 14346}, LocaleLanguage{"es_PY", 15370},
    LocaleLanguage{"es_BO", 16394}, LocaleLanguage{"es_US", 21514}, LocaleLanguage{"it", 1040},
    LocaleLanguage{"it_IT", 1040},  LocaleLanguage{"it_CH", 2064},  LocaleLanguage{"pt", 1046},
    LocaleLanguage{"pt_BR", 1046},  LocaleLanguage{"pt_PT", 2070},  LocaleLanguage{"nl", 1043},
    LocaleLanguage{"nl_NL", 1043},  LocaleLanguage{"nl_BE", 2067},  LocaleLanguage{"sv", 1053},
    LocaleLanguage{"sv_SE", 1053},  LocaleLanguage{"sv_FI", 2077},  LocaleLanguage{"da", 1030},
    LocaleLanguage{"fi", 1035},     LocaleLanguage{"nb", 1044},     LocaleLanguage{"no", 1044},
    LocaleLanguage{"nn", 2068},     LocaleLanguage{"is", 1039},     LocaleLanguage{"ru", 1049},
    LocaleLanguage{"uk", 1058},     LocaleLanguage{"be", 1059},     LocaleLanguage{"pl", 1045},
    LocaleLanguage{"cs", 1029},     LocaleLanguage{"sk", 1051},     LocaleLanguage{"sl", 1060},
    LocaleLanguage{"hr", 1050},     LocaleLanguage{"sr", 3098},     LocaleLanguage{"hu", 1038},
    LocaleLanguage{"ro", 1048},     LocaleLanguage{"bg", 1026},     LocaleLanguage{"el", 1032},
    LocaleLanguage{"tr", 1055},     LocaleLanguage{"et", 1061},     LocaleLanguage{"lv", 1062},
    LocaleLanguage{"lt", 1063},     LocaleLanguage{"ca", 1027},     LocaleLanguage{"eu", 1069},
    LocaleLanguage{"he", 1037},     LocaleLanguage{"ar", 1025},     LocaleLanguage{"fa", 1065},
    LocaleLanguage{"hi", 1081},     LocaleLanguage{"th", 1054},     LocaleLanguage{"vi", 1066},
    LocaleLanguage{"id", 1057},     LocaleLanguage{"ms", 1086},     LocaleLanguage{"ja", 1041},
    LocaleLanguage{"ja_JP", 1041},  LocaleLanguage{"ko", 1042},     LocaleLanguage{"ko_KR", 1042},
    LocaleLanguage{"zh", 2052},     LocaleLanguage{"zh_CN", 2052},  LocaleLanguage{"zh_SG", 4100},
    LocaleLanguage{"zh_TW", 1028},  LocaleLanguage{"zh_HK", 3076},  LocaleLanguage{"zh_MO", 5124},
};

// Linear search for an exact key match. It returns 0 for a miss, which works because no row's
// identifier is 0.
unsigned Find(std::string_view locale) {
  const auto found = std::find_if(kLanguages.begin(), kLanguages.end(),
                                  [locale](const LocaleLanguage& entry) { return entry.locale == locale; });
  // Callers treat 0 as not found and try the next, shorter key.
  return found == kLanguages.end() ? 0 : found->languageId;
}

}  // namespace

// Tries the language with its country first, then the language alone, then 1033. For "de_CH.UTF-8"
// the codeset is cut, "de" and "CH" give "de_CH", found as 2055; "de_XX" misses and "de" gives
// 1031.
unsigned LanguageIdFromLocale(std::string_view locale) {
  // language[_COUNTRY][.codeset][@modifier]
  locale = locale.substr(0, locale.find_first_of(".@"));
  // Both '_' and '-' separate language from country, so "pt-br" is looked up as "pt_BR" after the
  // case changes below. With no separator the whole name is the language.
  const std::size_t separator = locale.find_first_of("_-");
  std::string language(locale.substr(0, separator));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An empty language comes from an empty name or one that starts with '.', '@', '_' or '-'.
  if (language.empty()) {
    return kEnglishUnitedStates;
  }
  // Everything after the first separator counts as the country, so "sr_Latn_RS" looks up
  // "sr_LATN_RS", misses, and falls back to "sr".
  if (separator != std::string_view::npos) {
    std::string country(locale.substr(separator + 1));
    std::transform(country.begin(), country.end(), country.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Only a listed pair gets its own identifier: "en_IN" gives 16393, while "en_PH" falls through
    // to "en".
    if (const unsigned id = Find(language + "_" + country); id != 0) {
      return id;
    }
  }
  // "C" and "POSIX" become "c" and "posix", which no row holds, so they get 1033.
  const unsigned id = Find(language);
  return id != 0 ? id : kEnglishUnitedStates;
}

unsigned UserDefaultLanguageId() {
  // The first set, non-empty variable decides, even when its locale is unknown: LC_ALL=C with
  // LANG=de_DE gives 1033, not 1031.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty value is skipped like an unset one, so LANG is still read when LC_ALL is set but
    // empty.
    if (value != nullptr && *value != '\0') {
      return LanguageIdFromLocale(value);
    }
  }
  return kEnglishUnitedStates;
}
