/*
 * Picks the line of advice that goes with an error about an unexpected word. Word_Hint gathers the
 * usable keywords from Reserved_Words and looks for one that differs in case alone, then for the
 * nearest name by Word_Distance, and last falls back to a general note on upper case. The first of
 * these steps to find something returns. The one state kept between calls is a constant list of
 * excluded keywords.
 */
#include "language/word_hints.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "language/tokenizer.h"

namespace {

std::string upper(const std::string &word) {
    std::string result = word;
    for (char &c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool has_lower_case(const std::string &word) {
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; });
}

// The keywords a scene can use: not the signs, not the names of the kinds
// of numbers, words and texts, nor those that no statement accepts.
bool suggested(const char *keyword) {
    static const char *const NOT_SUGGESTED[] = {
        "FLOAT",  "IDENTIFIER", "STRING", "CONCENTRATION", "END_POINTS", "END_POLYGON",
        "END_SHAPE", "POINTS", "POINT_AT", "POLYGON", "RAW", "REVOLVE", "SHAPE", "SIZE",
        "SPOTLIGHT"};
    if (!std::isupper(static_cast<unsigned char>(keyword[0]))) return false;
    for (const char *p = keyword; *p != '\0'; p++)
        if (*p == ' ') return false;  // "End of File"
    for (const char *name : NOT_SUGGESTED)
        if (std::strcmp(name, keyword) == 0) return false;
    return true;
}

}  // namespace

int Word_Distance(const std::string &a, const std::string &b) {
    std::string x = upper(a), y = upper(b);
    size_t n = x.size(), m = y.size();
    // d[i][j] is the distance between the first i letters of x and the first j of y. Row and
    // column 0 compare with an empty word, so they count plain insertions or deletions.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; i++) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; j++) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; i++)
        for (size_t j = 1; j <= m; j++) {
            int change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // The swap looks two rows and columns back, hence the guard on i and j. SPHREE against
            // SPHERE costs 1 here, where two changes would cost 2.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

std::string Word_Hint(const std::string &word, const std::vector<std::string> &declared,
                      const std::string &preferred, bool keyword_wanted) {
    if (word.empty()) return "";
    std::vector<std::string> keywords;
    for (const Reserved_Word_Struct &row : Reserved_Words)
        if (suggested(row.Token_Name)) keywords.emplace_back(row.Token_Name);

    std::string as_upper = upper(word);
    for (const std::string &keyword : keywords)
        if (keyword == as_upper) return "Keywords are upper case: write " + keyword + "\n";

    // Close enough: one edit in a short word, two in a longer one, and never
    // all of it.
    int allowed = word.size() >= 6 ? 2 : 1;
    // A one-letter word gets 0 edits here, as a single change would replace all of it.
    if (static_cast<int>(word.size()) <= allowed) allowed = static_cast<int>(word.size()) - 1;
    std::string best;
    int best_distance = allowed + 1;
    bool best_is_keyword = false;
    auto consider = [&](const std::string &name, bool is_keyword) {
        // A declared name used in the wrong place would otherwise be suggested for itself at
        // distance 0.
        if (name == word) return;
        int distance = Word_Distance(word, name);
        if (distance < best_distance || (distance == best_distance && name == preferred)) {
            best = name;
            best_distance = distance;
            best_is_keyword = is_keyword;
        }
    };
    // Taken first, since a later name at the same distance does not displace it.
    if (!preferred.empty() && suggested(preferred.c_str())) consider(preferred, true);
    for (const std::string &keyword : keywords) consider(keyword, true);
    for (const std::string &name : declared) consider(name, false);
    if (!best.empty()) {
        std::string hint = "Did you mean " + best + "?";
        if (best_is_keyword && has_lower_case(word)) hint += " Keywords are upper case.";
        return hint + "\n";
    }
    if (keyword_wanted && has_lower_case(word))
        return "Keywords are upper case: " + word + " is read as an identifier\n";
    return "";
}
