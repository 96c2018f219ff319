/*
 * Checks the mapping between JSON text and records declared with AB_RECORD, in both directions.
 * FromJson yields nothing when the text is not a JSON object; when only a field is wrong it still
 * yields a record, with that field at its initial value and a log line naming it. Two small
 * records defined here cover the kinds of field, and the last test runs two real protocol records
 * through the same path. Log output is captured where the message is part of what is checked.
 */
#include "protocol/json_record.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "protocol/records/client_info.hpp"
#include "protocol/records/error_checker.hpp"

namespace ab::protocol {
namespace {

// The initial 7 is deliberately not zero, so a value that was kept can be told from one that was
// cleared.
struct Inner {
    int32_t n = 7;
    Text t;
    AB_RECORD(Inner, n, t)
};

// One field for each kind the reader handles, with initial values that no test mistakes for a
// default-constructed value.
struct Sample {
    Text name;
    std::string plain = "init";
    int32_t count = 5;
    float ratio = 0.5f;
    bool flag = true;
    Inner inner;
    std::vector<Inner> items;
    // Three states are possible: no list, an empty list and a filled one.
    std::optional<std::vector<Inner>> maybe;
    AB_RECORD(Sample, name, plain, count, ratio, flag, inner, items, maybe)
};

TEST(JsonRecord, MissingKeysKeepInitialValues) {
    // A key that no field has is ignored, and the parse still succeeds.
    auto r = FromJson<Sample>(R"({"unrelated": 1})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->name.isNone());
    EXPECT_EQ(r->plain, "init");
    EXPECT_EQ(r->count, 5);
    EXPECT_FLOAT_EQ(r->ratio, 0.5f);
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->inner.n, 7);
    EXPECT_TRUE(r->items.empty());
    EXPECT_FALSE(r->maybe.has_value());
}

TEST(JsonRecord, NoneEmptyAndTextAreDistinct) {
    // A missing key and an explicit null both give none, while "" is a real, empty text.
    struct Case {
        const char* json;
        bool none;
        const char* text;
    } cases[] = {
        {R"({})", true, ""},
        {R"({"name": null})", true, ""},
        {R"({"name": ""})", false, ""},
        {R"({"name": "Ayşe Nur"})", false, "Ayşe Nur"},
    };
    for (const auto& c : cases) {
        auto r = FromJson<Sample>(c.json);
        ASSERT_TRUE(r) << c.json;
        EXPECT_EQ(r->name.isNone(), c.none) << c.json;
        EXPECT_EQ(r->name.str(), c.text) << c.json;
        // The method empty() is true for none and for "" alike, so only isNone() tells them apart.
        EXPECT_TRUE(r->name.empty() == (std::string_view(c.text).empty())) << c.json;
    }
}

TEST(JsonRecord, ReadsEveryKindOfField) {
    auto r = FromJson<Sample>(R"({"name":"a&b=c%","plain":"p","count":-2147483648,"ratio":2.25,
        "flag":false,"inner":{"n":3,"t":"x"},"items":[{"n":1},{"n":2,"t":"y"}],"maybe":[]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "a&b=c%");
    EXPECT_EQ(r->plain, "p");
    // The lowest 32-bit value must pass; the next test shows that one above the highest is
    // refused.
    EXPECT_EQ(r->count, INT32_MIN);
    EXPECT_FLOAT_EQ(r->ratio, 2.25f);
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(r->inner.n, 3);
    EXPECT_EQ(r->inner.t, "x");
    ASSERT_EQ(r->items.size(), 2u);
    EXPECT_EQ(r->items[0].n, 1);
    // The rule for missing keys holds inside list elements too.
    EXPECT_TRUE(r->items[0].t.isNone());
    EXPECT_EQ(r->items[1].t, "y");
    // "[]" sets the optional to an empty list, which is not the same as leaving it unset.
    ASSERT_TRUE(r->maybe.has_value());
    EXPECT_TRUE(r->maybe->empty());
}

TEST(JsonRecord, WrongTypeKeepsInitialValueAndLogs) {
    // Each row gives one field a value it can't take. Nothing is converted: "12" is no number and
    // 1 is no flag. 2147483648 is one more than an int32_t holds, and 1e300 and -1e19 lie outside
    // even the 64-bit range, so the range has to be checked on the number as parsed.
    struct Case {
        const char* json;
        const char* field;
    } cases[] = {
        {R"({"count":"12"})", "count"},  {R"({"count":2147483648})", "count"},
        {R"({"count":1.5})", "count"},   {R"({"count":1e300})", "count"},
        {R"({"count":-1e19})", "count"}, {R"({"flag":1})", "flag"},
        {R"({"ratio":"1"})", "ratio"},   {R"({"name":5})", "name"},
        {R"({"inner":[1]})", "inner"},   {R"({"items":{"n":1}})", "items"},
        {R"({"plain":{}})", "plain"},    {R"({"maybe":"x"})", "maybe"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the message of an earlier row from satisfying the
        // check.
        log::Capture cap;
        auto r = FromJson<Sample>(c.json);
        ASSERT_TRUE(r) << c.json;
        // Every field is checked in every row, so a bad value that disturbs its neighbours shows
        // up too.
        EXPECT_TRUE(r->name.isNone());
        EXPECT_EQ(r->plain, "init");
        EXPECT_EQ(r->count, 5);
        EXPECT_FLOAT_EQ(r->ratio, 0.5f);
        EXPECT_TRUE(r->flag);
        EXPECT_EQ(r->inner.n, 7);
        EXPECT_TRUE(r->items.empty());
        EXPECT_FALSE(r->maybe);
        EXPECT_TRUE(cap.Contains(std::string("'") + c.field + "'")) << c.json << cap.Text();
    }
    // A number written with a fraction of zero is still whole, so 3.0 is taken where 1.5 was
    // refused.
    auto whole = FromJson<Sample>(R"({"count":3.0})");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->count, 3);
    // A bad list element keeps its place with initial values.
    auto r = FromJson<Sample>(R"({"items":[{"n":1},"bad",{"n":"no"}]})");
    ASSERT_TRUE(r);
    // The size stays 3 so that positions keep their meaning: the string in the middle becomes an
    // Inner with n at 7, and so does the element whose n is a string.
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0].n, 1);
    EXPECT_EQ(r->items[1].n, 7);
    EXPECT_EQ(r->items[2].n, 7);
}

TEST(JsonRecord, TextThatIsNotAnObjectFails) {
    // "42", "null" and "[1,2]" are valid JSON but not objects, and "{} x" has text after a
    // complete object. All fail as a whole, and the log names the record type.
    for (const char* text : {"", "not json", "[1,2]", "\"s\"", "42", "null", "{\"a\":", "{} x"}) {
        log::Capture cap;
        EXPECT_FALSE(FromJson<Sample>(text).has_value()) << text;
        EXPECT_TRUE(cap.Contains("Sample")) << text;
    }
}

TEST(JsonRecord, WriteThenReadRoundTrips) {
    Sample s;
    s.name = Text("");  // empty, not none
    // The values differ from the initial ones, so a field lost in writing or reading would come
    // back as "init", 5 or true and fail below.
    s.plain = "q\"uote'; DROP TABLE x;--";
    s.count = -3;
    s.flag = false;
    s.items = {Inner{1, Text("ğüşıöç")}, Inner{}};
    nlohmann::json j = ToJsonValue(s);
    EXPECT_TRUE(j.contains("name"));
    // An unset optional is left out rather than written as null.
    EXPECT_FALSE(j.contains("maybe"));
    EXPECT_FALSE(j["items"][1].contains("t"));  // none stays absent
    auto back = FromJson<Sample>(ToJson(s));
    ASSERT_TRUE(back);
    // The empty text must come back as empty, not as none, which is why its key has to be written.
    EXPECT_FALSE(back->name.isNone());
    EXPECT_EQ(back->plain, s.plain);
    EXPECT_EQ(back->count, -3);
    EXPECT_FALSE(back->flag);
    ASSERT_EQ(back->items.size(), 2u);
    EXPECT_EQ(back->items[0].t, "ğüşıöç");
    EXPECT_TRUE(back->items[1].t.isNone());
    EXPECT_FALSE(back->maybe);
}

TEST(JsonRecord, ClientInfoAndErrorChecker) {
    auto c = FromJson<ClientInfo>(
        R"({"apiUri":"https://h/api/","velKey":"k","curVer":1210,"hasKid":true,"feed":3,
            "aR":true,"fbe":[{"m":"login","s":"method","v":6}]})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->apiUri, "https://h/api/");
    // A key the answer leaves out is none here as well.
    EXPECT_TRUE(c->staticUri.isNone());
    EXPECT_EQ(c->curVer, 1210);
    EXPECT_TRUE(c->hasKid);
    EXPECT_EQ(c->feed, 3);
    EXPECT_TRUE(c->aR);
    ASSERT_TRUE(c->fbe);
    ASSERT_EQ(c->fbe->size(), 1u);
    EXPECT_EQ((*c->fbe)[0].m, "login");
    EXPECT_EQ((*c->fbe)[0].v, 6);
    // The reset must undo what the answer filled in: texts compare equal to "", the version is 0,
    // the flag false and the list unset again.
    c->ResetInformation();
    EXPECT_EQ(c->apiUri, "");
    EXPECT_EQ(c->velKey, "");
    EXPECT_EQ(c->curVer, 0);
    EXPECT_FALSE(c->hasKid);
    EXPECT_FALSE(c->fbe);

    // An answer without "err" parses with an empty error, so callers can tell success from failure
    // by that text alone.
    auto ok = FromJson<ErrorChecker>(R"({"a":1})");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->err.empty());
    auto bad = FromJson<ErrorChecker>(R"({"err":"Hata oluştu"})");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->err, "Hata oluştu");
}

}  // namespace
}  // namespace ab::protocol
