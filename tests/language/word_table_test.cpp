#include "language/word_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The tokenizer builds its tables from the texts alone and looks words up
// from its String, whose bytes past the word are left from earlier tokens:
// the two keys must agree whatever those bytes are.
TEST(Word_Table, TheKeyOfAWordIgnoresTheBytesPastIt) {
    std::mt19937 random(7);
    for (size_t length = 0; length <= 40; length++) {
        for (int trial = 0; trial < 20; trial++) {
            std::string word;
            for (size_t i = 0; i < length; i++) word += static_cast<char>('A' + random() % 26);
            char padded[48];
            for (char &c : padded) c = static_cast<char>(random());
            std::memcpy(padded, word.data(), length);
            EXPECT_EQ(Padded_Word_Key(padded, length), Word_Key_Of(word.data(), length)) << word;
        }
    }
}

// Words that the key alone cannot tell apart (the same length, first and
// last eight bytes) are still told apart by their texts.
TEST(Word_Table, WordsAlikeAtBothEndsAreDistinct) {
    std::vector<std::string> words;
    for (char middle = 'a'; middle <= 'z'; middle++) {
        words.push_back(std::string("BEGINNER") + middle + "FINISHED");                  // 17
        words.push_back(std::string("BEGINNER_") + middle + std::string(20, '_') + "FINISHED");  // 38
    }
    words.push_back("BEGINNER");
    words.push_back("BEGINNERFINISHED");
    words.push_back("B");
    words.push_back("");
    Word_Table table(words.size());
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        EXPECT_EQ(table.Find(Word_Key_Of(w.data(), w.size()), w.data()), -1) << w;
        table.Add(Word_Key_Of(w.data(), w.size()), w.data(), static_cast<int16_t>(i));
    }
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        EXPECT_EQ(table.Find(Word_Key_Of(w.data(), w.size()), w.data()), static_cast<int16_t>(i)) << w;
    }
    const char *absent[] = {"BEGINNER_FINISHED", "BEGINNERzFINISHEE", "BEGINNE", "C", "BEGINNERAFINISHED"};
    for (const char *w : absent)
        EXPECT_EQ(table.Find(Word_Key_Of(w, std::strlen(w)), w), -1) << w;

    table.Clear();
    EXPECT_TRUE(table.Empty());
    for (const std::string &w : words) EXPECT_EQ(table.Find(Word_Key_Of(w.data(), w.size()), w.data()), -1);
}

// A table filled to its capacity with random names finds each one.
TEST(Word_Table, AFullTableFindsEveryWord) {
    std::mt19937 random(11);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    std::set<std::string> distinct;
    while (distinct.size() < 499) {
        std::string w;
        size_t length = 1 + random() % 39;
        for (size_t i = 0; i < length; i++) w += alphabet[random() % (sizeof alphabet - 1)];
        distinct.insert(w);
    }
    std::vector<std::string> words(distinct.begin(), distinct.end());
    Word_Table table(words.size());
    for (size_t i = 0; i < words.size(); i++)
        table.Add(Word_Key_Of(words[i].data(), words[i].size()), words[i].data(), static_cast<int16_t>(i));
    for (size_t i = 0; i < words.size(); i++)
        EXPECT_EQ(table.Find(Word_Key_Of(words[i].data(), words[i].size()), words[i].data()),
                  static_cast<int16_t>(i));
}

}  // namespace
