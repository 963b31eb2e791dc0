/*
 * Exercises zavDict, a store of text pairs that keeps duplicate keys, through its lookups, typed
 * getters, copies, written form and memory use. Keys are placed on purpose: the helpers find names
 * that land in a chosen bucket, so growth and output order can be predicted. Two views of a
 * dictionary are checked against each other, the lookup by key and the walk over buckets, which
 * must stay in one order whatever index key the dictionary was built with. The later tests put
 * bounds on the probes spent on colliding names and on the bytes held per dictionary. Each test
 * builds its own dictionaries, so none depends on another having run.
 */
#include "framework/dict.h"
#include "framework/hashList.h"
#include "math/mathlib.h"
#include "support/collidingNames.h"
#include "support/fatalCapture.h"

#if defined(ZAV_SANITIZE)
#include <sanitizer/allocator_interface.h>
#endif

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stands in for any type with x, y and z members. The nines make a component that a getter failed
// to write show up as 9 instead of passing for a zero.
struct Vec {
    float x = 9, y = 9, z = 9;
};

// Keeps the low 11 bits of the name hash, giving 0 to 2047: a hash of 4099 is 2 * 2048 + 3 and
// falls in bucket 3. The mask has to agree with the 2048 that HashSize reports, or the bucket
// numbers expected in the tests below no longer match the dictionary's.
unsigned BucketOf(const char *key) { return zavStr::Hash(key) & 0x7FF; }

// WriteBlock writes to a FILE, so the text goes through a temporary file, which the C library
// removes when it is closed.
std::string Written(const zavDict &d, const char *type, const char *name, bool writeEmpty) {
    FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    d.WriteBlock(type, name, f, writeEmpty);
    // Reading after writing on the same stream needs a repositioning in between, and the text has
    // to be read from its start.
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    // A block may be longer than the buffer. Only the n bytes just read are appended, since the
    // last piece is usually shorter than 256 and the rest of the buffer is stale.
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(f);
    return text;
}

// A key of the given bucket, found by trying numbered names.
std::string KeyInBucket(unsigned bucket, const char *prefix) {
    // No upper limit: the loop relies on the hash reaching every bucket. With an even spread, one
    // name in 2048 fits, so a few thousand tries are typical.
    for (int i = 0;; i++) {
        std::string key = prefix + std::to_string(i);
        if (BucketOf(key.c_str()) == bucket)
            return key;
    }
}

}  // namespace

// HashSize is the fixed range of bucket numbers, while BucketCount tells how far the buckets in
// use reach, so a new dictionary reports 2048 and 0. Lookups must cope with having no bucket at
// all, and Bucket(0) is already out of range because 0 < 0 fails.
TEST(Dict, FreshDictionaryHoldsNoBuckets) {
    zavDict d;
    EXPECT_EQ(d.HashSize(), 2048u);
    EXPECT_EQ(d.BucketCount(), 0u);
    for (const char *key : {"health", "", "x"}) {
        EXPECT_EQ(d.Find(key), nullptr) << key;
        EXPECT_FALSE(d.HasKey(key)) << key;
    }
    EXPECT_EQ(d.Find(nullptr), nullptr);
    EXPECT_FATAL(d.Bucket(0), "Assertion failed: i < bucketCount, file ");
}

// BucketCount is the highest bucket number used so far plus one: 1500 gives 1501, adding bucket 20
// leaves it there, and 2047 raises it to the full 2048.
TEST(Dict, BucketsGrowToTheHighestInUse) {
    const std::string high = KeyInBucket(1500, "h");
    const std::string low = KeyInBucket(20, "l");
    const std::string top = KeyInBucket(2047, "t");
    zavDict d;
    d.Add(high.c_str(), "1");
    EXPECT_EQ(d.BucketCount(), 1501u);
    d.Add(low.c_str(), "2");
    EXPECT_EQ(d.BucketCount(), 1501u) << "a lower bucket needs no growth";
    d.Add(top.c_str(), "3");
    EXPECT_EQ(d.BucketCount(), 2048u);
    // Pairs made before the growth survive it.
    ASSERT_NE(d.Find(high.c_str()), nullptr);
    EXPECT_STREQ(d.Find(high.c_str())->value.c_str(), "1");
    EXPECT_STREQ(d.Find(low.c_str())->value.c_str(), "2");
    EXPECT_STREQ(d.Find(top.c_str())->value.c_str(), "3");
    // Bucket 21 lies below the count but was never filled, so it must read as an empty array and
    // not trip the range check.
    EXPECT_EQ(d.Bucket(20).Length(), 1u);
    EXPECT_EQ(d.Bucket(21).Length(), 0u);
}

// Add never replaces: both pairs stay in the bucket in the order added, and the getters and
// SetValue act on the first. The second value can be reached only by walking the bucket.
TEST(Dict, DuplicateKeysFindTheEarliestPair) {
    zavDict d;
    d.Add("health", "10");
    d.Add("health", "20");
    int health = 0;
    EXPECT_TRUE(d.GetInt("health", health));
    EXPECT_EQ(health, 10);

    d.SetValue("health", "30");
    const zavArray<zavKeyValue> &pairs = d.Bucket(BucketOf("health"));
    ASSERT_EQ(pairs.Length(), 2u);
    EXPECT_STREQ(pairs[0].value.c_str(), "30");
    EXPECT_STREQ(pairs[1].value.c_str(), "20") << "only the first pair changes";

    d.SetValue("armor", "5");  // absent: nothing, and no pair is added
    EXPECT_FALSE(d.HasKey("armor"));
}

TEST(Dict, KeysAreCaseSensitive) {
    zavDict d;
    d.Add("Key", "upper");
    d.Add("key", "lower");
    EXPECT_STREQ(d.Find("Key")->value.c_str(), "upper");
    EXPECT_STREQ(d.Find("key")->value.c_str(), "lower");
    EXPECT_EQ(d.Find("KEY"), nullptr);
}

// The number is read from the start of the text and ends at the first character that doesn't fit,
// so "12abc" gives 12 and "3.75" as an integer gives 3. A key that is present counts as found even
// when its text holds no number: the result is then 0 and not the default passed in.
TEST(Dict, TypedGettersConvertAsTheCLibrary) {
    struct Case {
        const char *value;
        int asInt;
        float asFloat;
        bool asBool;
    };
    const Case cases[] = {
        {"10", 10, 10.0f, true},    {"1", 1, 1.0f, true},     {"2", 2, 2.0f, true},
        {"0", 0, 0.0f, false},      {"true", 0, 0.0f, false},  // the number of the text is 0
        {"abc", 0, 0.0f, false},    {"3.75", 3, 3.75f, true}, {" -5", -5, -5.0f, true},
        {"12abc", 12, 12.0f, true}, {"", 0, 0.0f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        zavDict d;
        d.Add("k", c.value);
        int i = 99;
        float f = 99;
        // Starts as the opposite of the expected answer, and the default below is the opposite
        // too, so neither an untouched variable nor a wrongly used default can pass.
        bool b = !c.asBool;
        zavStr s("old");
        EXPECT_TRUE(d.GetInt("k", i, 7));
        EXPECT_TRUE(d.GetFloat("k", f, 7));
        EXPECT_TRUE(d.GetBool("k", b, !c.asBool));
        EXPECT_TRUE(d.GetString("k", s));
        EXPECT_EQ(i, c.asInt);
        EXPECT_FLOAT_EQ(f, c.asFloat);
        EXPECT_EQ(b, c.asBool);
        EXPECT_EQ(d.GetBool("k"), c.asBool);
        EXPECT_STREQ(s.c_str(), c.value);
    }
}

// For an absent key the numeric and bool getters return false and still write the default to the
// output, so callers may use the variable without checking the result. GetString has no default
// and leaves its output alone.
TEST(Dict, MissingKeysLeaveTheDefault) {
    zavDict d;
    d.Add("other", "1");
    int i = 0;
    float f = 0;
    bool b = false;
    uint64_t u = 0;
    int16_t s16 = 0;
    EXPECT_FALSE(d.GetInt("health", i, 7));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(d.GetFloat("speed", f, 1.5f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(d.GetBool("on", b, true));
    EXPECT_TRUE(b);
    EXPECT_FALSE(d.GetInt("big", u, 42u));
    EXPECT_EQ(u, 42u);
    EXPECT_FALSE(d.GetInt("small", s16, int16_t(-3)));
    EXPECT_EQ(s16, -3);
    EXPECT_FALSE(d.GetBool("on"));
    zavStr s("untouched");
    EXPECT_FALSE(d.GetString("name", s));
    EXPECT_STREQ(s.c_str(), "untouched");
    // Defaults of the script declarations.
    i = 5;
    EXPECT_FALSE(d.GetInt("health", i));
    EXPECT_EQ(i, 0);
}

// Narrow types keep the low bits of the parsed integer. 70000 - 65536 = 4464 for 16 bits, and 4464
// - 17 * 256 = 112 for 8 bits; 300 - 256 = 44. The 64-bit form parses on its own, so 70000 stays
// whole and "-1" wraps to the largest value.
TEST(Dict, NarrowAndWideIntegers) {
    struct Case {
        const char *value;
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        uint64_t u64;
    };
    const Case cases[] = {
        {"100", 100, 100, 100, 100, 100},
        {"300", 44, 44, 300, 300, 300},
        {"70000", 112, 112, 4464, 4464, 70000},
        {"-1", -1, 255, -1, 65535, UINT64_MAX},
        {"18446744073709551615", -1, 255, -1, 65535, UINT64_MAX},
        {"x", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        zavDict d;
        d.Add("k", c.value);
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        uint64_t u64;
        EXPECT_TRUE(d.GetInt("k", i8));
        EXPECT_TRUE(d.GetInt("k", u8));
        EXPECT_TRUE(d.GetInt("k", i16));
        EXPECT_TRUE(d.GetInt("k", u16));
        EXPECT_TRUE(d.GetInt("k", u64));
        if (std::string(c.value) != "18446744073709551615") {  // atoi of it is not defined
            EXPECT_EQ(i8, c.i8);
            EXPECT_EQ(u8, c.u8);
            EXPECT_EQ(i16, c.i16);
            EXPECT_EQ(u16, c.u16);
        }
        // Checked for every case, as the largest 64-bit number is in range for this getter
        // although it is far too big for an int.
        EXPECT_EQ(u64, c.u64);
    }
}

// Components are read from left to right, and those the text doesn't supply become 0: "1 2" gives
// 1, 2, 0. An absent key also zeroes the vector, and only the return value tells it apart from an
// empty text.
TEST(Dict, VectorValuesReadMissingComponentsAsZero) {
    struct Case {
        const char *value;  // null: key absent
        bool found;
        float x, y, z;
    };
    const Case cases[] = {
        {"1 2 3", true, 1, 2, 3}, {"1 2", true, 1, 2, 0}, {"-0.5 4.25 1e2", true, -0.5f, 4.25f, 100},
        {"", true, 0, 0, 0},      {"abc", true, 0, 0, 0}, {nullptr, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        zavDict d;
        if (c.value)
            d.Add("origin", c.value);
        Vec v;  // starts at 9, 9, 9: zeroed first
        EXPECT_EQ(d.GetVector("origin", v), c.found);
        EXPECT_FLOAT_EQ(v.x, c.x);
        EXPECT_FLOAT_EQ(v.y, c.y);
        EXPECT_FLOAT_EQ(v.z, c.z);
        // The form for plain float arrays follows the same rules. The last element is the telling
        // one, because "1 2" leaves it out.
        float f[3] = {9, 9, 9};
        EXPECT_EQ(d.GetVector3("origin", f), c.found);
        EXPECT_FLOAT_EQ(f[2], c.z);
    }
}

// List keys are the base name, an underscore and a number counted up from 1 until one is missing.
// sound_3 is absent, so sound_4 is never reached, and model_2 alone makes no list because model_1
// is missing.
TEST(Dict, IndexedListsStopAtTheFirstGap) {
    zavDict d;
    d.Add("sound_1", "a.wav");
    d.Add("sound_2", "b.wav");
    d.Add("sound_4", "d.wav");
    d.Add("model_2", "x");

    zavArray<zavStr> sounds;
    EXPECT_TRUE(d.GetStringArray("sound", sounds));
    ASSERT_EQ(sounds.Length(), 2u);
    EXPECT_STREQ(sounds[0].c_str(), "a.wav");
    EXPECT_STREQ(sounds[1].c_str(), "b.wav");

    zavArray<zavStr> models;
    EXPECT_FALSE(d.GetStringArray("model", models)) << "no model_1";
    EXPECT_EQ(models.Length(), 0u);

    // Found values are appended to what the array holds.
    EXPECT_TRUE(d.GetStringArray(zavStr("sound"), sounds));
    EXPECT_EQ(sounds.Length(), 4u);
}

// Each element converts like the single getters: 70000 becomes 4464 as a short, -3.5 is cut toward
// zero to -3 as an integer, and "abc" is kept as a 0 instead of ending the list.
TEST(Dict, NumberedKeysReadAsShortIntAndFloatLists) {
    zavDict d;
    d.Add("v_1", "70000");
    d.Add("v_2", "-3.5");
    d.Add("v_3", "abc");
    zavArray<int16_t> shorts;
    zavArray<int> ints;
    zavArray<float> floats;
    EXPECT_TRUE(d.GetShortArray("v", shorts));
    EXPECT_TRUE(d.GetIntArray("v", ints));
    EXPECT_TRUE(d.GetFloatArray("v", floats));
    ASSERT_EQ(shorts.Length(), 3u);
    ASSERT_EQ(ints.Length(), 3u);
    ASSERT_EQ(floats.Length(), 3u);
    EXPECT_EQ(shorts[0], 4464);
    EXPECT_EQ(ints[0], 70000);
    EXPECT_EQ(ints[1], -3);
    EXPECT_EQ(ints[2], 0);
    EXPECT_FLOAT_EQ(floats[1], -3.5f);
    zavArray<int> none;
    EXPECT_FALSE(d.GetIntArray("w", none));
}

// The list key here is 1502 characters long. If it were cut to a shorter fixed length, the "_1" at
// its end would be lost and the pair not found.
TEST(Dict, LongKeysMakeListKeysWhole) {
    const std::string base(1500, 'k');
    zavDict d;
    d.Add((base + "_1").c_str(), "one");
    zavArray<zavStr> out;
    EXPECT_TRUE(d.GetStringArray(base.c_str(), out));
    ASSERT_EQ(out.Length(), 1u);
    EXPECT_STREQ(out[0].c_str(), "one");
}

// Empty drops the pairs but not the bucket count, so refilling with the same keys needs no growth.
// Lookups must not find the old pairs through what remains.
TEST(Dict, EmptyKeepsTheBuckets) {
    zavDict d;
    d.Add("health", "10");
    d.Add("armor", "5");
    const unsigned buckets = d.BucketCount();
    d.Empty();
    EXPECT_EQ(d.BucketCount(), buckets);
    EXPECT_FALSE(d.HasKey("health"));
    EXPECT_FALSE(d.HasKey("armor"));
    d.Add("health", "20");
    EXPECT_EQ(d.BucketCount(), buckets) << "allocated buckets reused";
    int health = 0;
    EXPECT_TRUE(d.GetInt("health", health));
    EXPECT_EQ(health, 20);
}

TEST(Dict, StringKeyForms) {
    zavDict d;
    const zavStr key("speed"), value("2.5");
    d.Add(key, value);
    d.Add(zavStr("name"), "runner");
    d.Add("tag", zavStr("t"));
    float f = 0;
    zavStr s;
    EXPECT_TRUE(d.HasKey(key));
    EXPECT_TRUE(d.GetFloat(key, f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_TRUE(d.GetString(zavStr("name"), s));
    EXPECT_STREQ(s.c_str(), "runner");
    d.SetValue(zavStr("tag"), zavStr("u"));
    EXPECT_STREQ(d.Find(zavStr("tag"))->value.c_str(), "u");
    // The value is "2.5", so the bool comes from a number other than 0, not from the text being
    // "1".
    EXPECT_TRUE(d.GetBool(zavStr("speed")));
}

// A null key or value is stored as the empty text, so the pair added with two nulls is found under
// "".
TEST(Dict, NullTextsAreEmpty) {
    zavDict d;
    d.Add(nullptr, nullptr);
    ASSERT_NE(d.Find(""), nullptr);
    EXPECT_STREQ(d.Find("")->value.c_str(), "");
    d.Add("x", "1");
    d.SetValue("x", nullptr);
    EXPECT_STREQ(d.Find("x")->value.c_str(), "");
    zavArray<zavStr> out;
    EXPECT_FALSE(d.GetStringArray(nullptr, out));
}

// A copy owns its texts, so changing it leaves the source as it was. The long value matters
// because a text held outside the string object is where a shallow copy would share storage.
TEST(Dict, CopiesAreDeepAndSelfSafe) {
    zavDict d;
    d.Add("health", "10");
    d.Add("name", "a name long enough to leave the short buffer behind");
    zavDict copy(d);
    copy.SetValue("health", "99");
    EXPECT_STREQ(d.Find("health")->value.c_str(), "10");
    EXPECT_STREQ(copy.Find("name")->value.c_str(), "a name long enough to leave the short buffer behind");
    EXPECT_EQ(copy.BucketCount(), d.BucketCount());

    zavDict assigned;
    assigned.Add("other", "1");
    // Assignment replaces the old contents and doesn't merge, so "other" has to be gone.
    assigned = d;
    EXPECT_FALSE(assigned.HasKey("other"));
    EXPECT_STREQ(assigned.Find("health")->value.c_str(), "10");

    zavDict &alias = d;
    // Assigning a dictionary to itself: clearing the target before copying would destroy the
    // source as well.
    d = alias;
    EXPECT_STREQ(d.Find("name")->value.c_str(), "a name long enough to leave the short buffer behind");

    zavDict empty;
    d = empty;
    // Taking over an empty dictionary also takes over its count of 0, unlike Empty, which keeps
    // the count.
    EXPECT_EQ(d.BucketCount(), 0u);
    EXPECT_FALSE(d.HasKey("health"));
}

// Bucket 3 is written before bucket 900, although its key was added second. Within bucket 900 the
// order of adding holds, so the duplicate of the first key comes after the key with the empty
// value.
TEST(Dict, WriteBlockListsPairsInBucketOrder) {
    // Keys chosen so that bucket order differs from the order of adding.
    const std::string late = KeyInBucket(900, "late");
    const std::string early = KeyInBucket(3, "early");
    const std::string same = KeyInBucket(900, "same");
    zavDict d;
    d.Add(late.c_str(), "1");
    d.Add(early.c_str(), "two words");
    d.Add(same.c_str(), "");
    d.Add(late.c_str(), "dup");

    // writeEmpty decides whether pairs with an empty value appear. A null or empty name leaves
    // only the type on the first line, with no trailing space.
    struct Case {
        const char *name;
        bool writeEmpty;
        std::string expected;
    };
    const Case cases[] = {
        {"marine", false,
         "actor marine\n{\n    " + early + " \"two words\"\n    " + late + " \"1\"\n    " + late + " \"dup\"\n}\n\n"},
        {nullptr, true,
         "actor\n{\n    " + early + " \"two words\"\n    " + late + " \"1\"\n    " + same + " \"\"\n    " + late +
             " \"dup\"\n}\n\n"},
        {"", false,
         "actor\n{\n    " + early + " \"two words\"\n    " + late + " \"1\"\n    " + late + " \"dup\"\n}\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(Written(d, "actor", c.name, c.writeEmpty), c.expected);
    }
    // Without pairs the braces and the closing blank line are still written.
    EXPECT_EQ(Written(zavDict(), "empty", "e", true), "empty e\n{\n}\n\n");
}

// Definition managers keep one dictionary per entry of a hash list.
TEST(Dict, LivesInHashListNodes) {
    zavHashList<zavDict> defs;
    zavDict *marine = defs.Add("marine");
    EXPECT_EQ(marine->HashSize(), 2048u);
    EXPECT_EQ(marine->BucketCount(), 0u);
    marine->Add("health", "100");
    defs.Add("imp")->Add("health", "60");
    int health = 0;
    EXPECT_TRUE(defs.Find("marine")->GetInt("health", health));
    EXPECT_EQ(health, 100);
    EXPECT_TRUE(defs.Find("imp")->GetInt("health", health));
    EXPECT_EQ(health, 60);
    defs.DeleteAll();  // the dictionaries go with their nodes
}

// Starting from fives shows that the missing third component is overwritten with 0 and not left as
// it was.
TEST(Dict, VectorIntoTheEngineVector) {
    zavDict d;
    d.Add("origin", "1 2");
    zavVec3 v(5, 5, 5);
    EXPECT_TRUE(d.GetVector(zavStr("origin"), v));
    EXPECT_FLOAT_EQ(v.x, 1);
    EXPECT_FLOAT_EQ(v.y, 2);
    EXPECT_FLOAT_EQ(v.z, 0);
}

namespace {

// Every pair as the walk meets it, "key=value" a line.
std::string Walk(const zavDict &d) {
    std::string text;
    // Goes up through the bucket numbers and, within a bucket, in stored order, so the text
    // captures both parts of the order that must not change.
    for (unsigned b = 0; b < d.BucketCount(); b++) {
        for (const zavKeyValue &pair : d.Bucket(b)) {
            text += std::string(pair.key.c_str()) + "=" + pair.value.c_str() + "\n";
        }
    }
    return text;
}

}  // namespace

// Keys built to share one value of the old name hash cost an Add or a lookup
// what as many ordinary keys cost: a few probes each, under any index key.
TEST(Dict, CollidingKeysCostWhatOrdinaryKeysCost) {
    constexpr unsigned count = 4096;
    const std::vector<std::string> colliding = zavColliding::Names(count, "key");
    const std::vector<std::string> ordinary = zavColliding::RandomNames(count, "key");
    // Both hashes are checked first: if the generated names stopped colliding, the comparison
    // below would pass without testing anything.
    ASSERT_EQ(zavColliding::OldHash(colliding.front()), zavColliding::OldHash(colliding.back()));
    ASSERT_EQ(zavStr::Hash(colliding.front().c_str()), zavStr::Hash(colliding.back().c_str()))
        << "the generator no longer follows the name hash";
    // Two unrelated index keys, so that a good result can't come from one lucky key.
    for (const zavKeyedHash &key : {zavKeyedHash(1, 2), zavKeyedHash(0x9E3779B97F4A7C15ull, 42)}) {
        uint64_t work[2][2] = {};  // [colliding][adds, lookups]
        for (int c = 0; c < 2; c++) {
            const std::vector<std::string> &keys = c ? colliding : ordinary;
            zavDict d(key);
            for (const std::string &k : keys) {
                d.Add(k.c_str(), "1");
            }
            // Probes is a running total, so the cost of the lookups is what it gained after this
            // point.
            work[c][0] = d.Probes();
            for (const std::string &k : keys) {
                ASSERT_NE(d.Find(k.c_str()), nullptr) << k;
            }
            EXPECT_EQ(d.Find("key_missing"), nullptr);
            work[c][1] = d.Probes() - work[c][0];
        }
        for (int phase = 0; phase < 2; phase++) {
            SCOPED_TRACE(phase == 0 ? "adds" : "lookups");
            EXPECT_LE(work[0][phase], 4u * count) << "ordinary keys";
            // Allows twice the ordinary work plus one probe a key. If all 4096 names sat in one
            // chain, the adds alone would take about 4096 * 4095 / 2, or 8.4 million probes, far
            // over the limit.
            EXPECT_LE(work[1][phase], 2 * work[0][phase] + count)
                << "colliding keys probed " << work[1][phase] << " times, ordinary ones " << work[0][phase];
        }
    }
}

// The walk (what saves and listings write) follows neither the index key nor
// its growth: two keys, the same pairs in the same order, duplicates and
// colliding keys among them, and after Empty and a copy too.
TEST(Dict, WalkOrderIsTheSameUnderEveryIndexKey) {
    std::vector<std::string> keys = zavColliding::Names(64, "c");
    for (int i = 0; i < 300; i++) {
        // 7919 shares no factor with 1000, so the 300 names all differ while their numbers jump
        // about instead of rising.
        keys.push_back("name" + std::to_string(i * 7919 % 1000));
    }
    // Repeats one colliding and one ordinary key. They get the values 364 and 365, so a lookup
    // that returned the later pair would not give 3 or 100.
    keys.push_back(keys[3]);
    keys.push_back(keys[100]);
    zavDict a(zavKeyedHash(1, 2));
    zavDict b(zavKeyedHash(0xDEADBEEFull, 0xFEEDFACEull));
    for (zavDict *d : {&a, &b}) {
        for (size_t i = 0; i < keys.size(); i++) {
            d->Add(keys[i].c_str(), std::to_string(i).c_str());
        }
    }
    // The order from the fixed name hash: bucket, then the order of adding.
    std::vector<std::pair<unsigned, size_t>> order;
    for (size_t i = 0; i < keys.size(); i++) {
        order.push_back({BucketOf(keys[i].c_str()), i});
    }
    // The sort compares buckets only and must be stable, so that keys sharing a bucket stay in the
    // order they were added.
    std::stable_sort(order.begin(), order.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::string expected;
    for (const auto &[bucket, i] : order) {
        expected += keys[i] + "=" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(Walk(a), expected);
    EXPECT_EQ(Walk(b), expected);
    EXPECT_EQ(Written(a, "t", "n", true), Written(b, "t", "n", true));
    EXPECT_STREQ(a.Find(keys[3].c_str())->value.c_str(), "3") << "the earliest pair";
    EXPECT_STREQ(b.Find(keys[100].c_str())->value.c_str(), "100") << "the earliest pair";

    zavDict copy(b);
    EXPECT_EQ(Walk(copy), expected);
    EXPECT_STREQ(copy.Find(keys[200].c_str())->value.c_str(), "200");
    a.Empty();
    b.Empty();
    // Refills in reverse, with the index stepped down inside the condition because it is unsigned
    // and can't go below 0. The order within a bucket is now different, so the two walks are
    // compared with each other and not with the earlier text.
    for (size_t i = keys.size(); i-- > 0;) {
        a.Add(keys[i].c_str(), "x");
        b.Add(keys[i].c_str(), "x");
    }
    EXPECT_EQ(Walk(a), Walk(b));
    EXPECT_TRUE(a.HasKey(keys[0].c_str()) && b.HasKey(keys[0].c_str()));
}

namespace {

// Bytes the allocator holds for the program, by its own count.
int64_t AllocatedBytes() {
#if defined(ZAV_SANITIZE)
    // The sanitizer brings its own allocator, so the C library's counter would not see the
    // program's blocks.
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

}  // namespace

// A mod may hold 65,536 definition blocks: each dictionary costs what its
// pairs do, whatever bucket numbers its keys fall in, so that many load and
// free in moments.
TEST(Dict, ADictionaryCostsItsPairsNotItsBucketNumbers) {
    const std::string high = KeyInBucket(2047, "h");
    const std::string low = KeyInBucket(3, "l");
    constexpr int count = 4096;
    // Taken after the two key strings are made, so that their storage isn't charged to the
    // dictionaries.
    const int64_t before = AllocatedBytes();
    {
        std::vector<zavDict> dicts(count);
        for (zavDict &d : dicts) {
            d.Add(high.c_str(), "1");
            d.Add(low.c_str(), "2");
        }
        // Includes the vector's own storage, and so the size of the zavDict object as well as what
        // it allocates.
        const int64_t perDict = (AllocatedBytes() - before) / count;
        // One key sits in the highest bucket, so a table with even a single byte for each of the
        // 2048 buckets would already break this limit.
        EXPECT_LT(perDict, 2048) << "bytes a dictionary of two pairs holds";
        // Still found and walked as before.
        EXPECT_STREQ(dicts[17].Find(high.c_str())->value.c_str(), "1");
        EXPECT_EQ(dicts[17].BucketCount(), 2048u);
        EXPECT_EQ(dicts[17].Bucket(3).Length(), 1u);
        EXPECT_EQ(dicts[17].Bucket(4).Length(), 0u);
    }
    // Read after the inner block has destroyed the vector. The margin of 64 bytes a dictionary,
    // 262,144 in all, leaves room for small changes elsewhere in the heap.
    EXPECT_LT(AllocatedBytes() - before, int64_t(count) * 64) << "freed with the dictionaries";
}
