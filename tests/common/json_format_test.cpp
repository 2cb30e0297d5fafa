// The number, layout and key-order rules of the JSON writer and reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "common/json.hpp"
#include "common/json_record.hpp"

namespace pv::test {
namespace {

using pv::json::format_f32;
using pv::json::format_f64;

// format_f32 writes the shortest decimal that reads back as the same float, so 0.9f gives "0.9".
// format_f64 of the widened 0.9f shows the double's own digits, "0.8999999761581421". Whole
// numbers keep a ".0". 1e16 stays plain while 1e17 becomes "1e17", and 1.5e-7 stays plain while
// 1e-8 does not. NaN and infinity both become null.
TEST(JsonNumbers, ShortestRoundTripForms) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::string got, want;
    } cases[] = {
        {format_f32(0.55f), "0.55"},
        {format_f32(0.9f), "0.9"},
        {format_f32(1.0f), "1.0"},
        {format_f32(640.0f), "640.0"},
        {format_f32(-1920.0f), "-1920.0"},
        {format_f32(0.0f), "0.0"},
        {format_f32(1e20f), "1e20"},
        {format_f32(1e-8f), "1e-8"},
        {format_f32(1.5e-7f), "0.00000015"},
        {format_f32(nan), "null"},
        {format_f32(inf), "null"},
        {format_f64(static_cast<double>(0.9f)), "0.8999999761581421"},
        {format_f64(static_cast<double>(0.45f)), "0.44999998807907104"},
        {format_f64(123456789012.0), "123456789012.0"},
        {format_f64(1e16), "10000000000000000.0"},
        {format_f64(1e17), "1e17"},
        {format_f64(2.5e-300), "2.5e-300"},
        {format_f64(0.1), "0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

struct Inner {
    std::string name;
    std::vector<std::uint64_t> list;
};
struct Outer {
    std::string id;
    float score = 0;
    std::optional<std::string> note;
    std::vector<Inner> inner;
    std::vector<std::string> empty;
    std::uint32_t count = 0;
};

}  // namespace
}  // namespace pv::test

// fields() pairs each key with its member pointer. The tuple's order is both the key order the
// writer emits and each value's position in the array form, so ["n",[4]] reads as name "n" and
// list {4}.
template <>
struct pv::json::Record<pv::test::Inner> {
    static constexpr const char* name = "Inner";
    static auto fields() { return std::tuple{field("name", &test::Inner::name), field("list", &test::Inner::list)}; }
};
template <>
struct pv::json::Record<pv::test::Outer> {
    // name is what errors cite, as in "expected struct Outer". With six fields, six is the only
    // length the array form accepts.
    static constexpr const char* name = "Outer";
    static auto fields() {
        return std::tuple{field("id", &test::Outer::id),       field("score", &test::Outer::score),
                          field("note", &test::Outer::note),   field("inner", &test::Outer::inner),
                          field("empty", &test::Outer::empty), field("count", &test::Outer::count)};
    }
};

namespace pv::test {
namespace {

TEST(JsonWriter, PrettyLayoutByteForByte) {
    Outer o{"a\"b\n\x01é", 0.9f, std::nullopt, {{"x", {1, 2}}, {"y", {}}}, {}, 7};
    const char* want =
        "{\n"
        "  \"id\": \"a\\\"b\\n\\u0001é\",\n"
        "  \"score\": 0.9,\n"
        "  \"note\": null,\n"
        "  \"inner\": [\n"
        "    {\n"
        "      \"name\": \"x\",\n"
        "      \"list\": [\n"
        "        1,\n"
        "        2\n"
        "      ]\n"
        "    },\n"
        "    {\n"
        "      \"name\": \"y\",\n"
        "      \"list\": []\n"
        "    }\n"
        "  ],\n"
        "  \"empty\": [],\n"
        "  \"count\": 7\n"
        "}";
    EXPECT_EQ(pv::json::encode_pretty(o), want);
    EXPECT_EQ(pv::json::encode_compact(o),
              "{\"id\":\"a\\\"b\\n\\u0001é\",\"score\":0.9,\"note\":null,\"inner\":[{\"name\":\"x\","
              "\"list\":[1,2]},{\"name\":\"y\",\"list\":[]}],\"empty\":[],\"count\":7}");
}

TEST(JsonWriter, StoresKeepShortControlEscapesTheLogFormDoesNot) {
    const std::string text("\b\f\r\n\t\x01", 6);
    pv::json::Writer stores;
    stores.string(text);
    EXPECT_EQ(stores.take(), R"("\b\f\r\n\t\u0001")");
    pv::json::Writer log(false, pv::json::ControlEscapes::Hex);
    log.begin_object();
    log.key("\r");  // keys too
    log.string(text);
    log.end_object();
    EXPECT_EQ(log.take(), R"({"\u000d":"\u0008\u000c\u000d\n\t\u0001"})");
}

// to_map_reply sorts keys by byte value at every level, so "Zed" comes before "confidence" and
// nested "a" before "b"; to_compact keeps insertion order. from_f32_widened stores the float's
// exact double, hence 0.8999999761581421, and stores NaN as null. An empty {} is a null value.
TEST(JsonWriter, MapRepliesSortKeysAndWidenFloats) {
    pv::json::Value v = pv::json::Value::object();
    v.set("task", pv::json::Value::from_string("t"));
    v.set("confidence", pv::json::Value::from_f32_widened(0.9f));
    v.set("Zed", pv::json::Value::from_f32_widened(std::numeric_limits<float>::quiet_NaN()));
    v.set("nested", pv::json::Value::object().set("b", pv::json::Value::from_u64(1)).set("a", {}));
    EXPECT_EQ(pv::json::to_map_reply(v),
              "{\"Zed\":null,\"confidence\":0.8999999761581421,\"nested\":{\"a\":null,\"b\":1},\"task\":\"t\"}");
    EXPECT_EQ(pv::json::to_compact(v).substr(0, 11), "{\"task\":\"t\"");
}

// The object form takes fields in any order and skips unknown keys, even repeated or nested ones.
// The array form reads values by position in fields() order, and the integer 1 is accepted for a
// float.
TEST(JsonRecord, ObjectAndArrayForms) {
    auto a = pv::json::decode_text<Outer>(
        R"({"count":3,"extra":{"deep":[1,{"x":null}]},"extra":1,"id":"i","score":0.55,"inner":[["n",[4]]],"empty":[]})");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->id, "i");
    EXPECT_EQ(a->score, 0.55f);
    EXPECT_FALSE(a->note);
    ASSERT_EQ(a->inner.size(), 1u);
    EXPECT_EQ(a->inner[0].list, std::vector<std::uint64_t>{4});

    auto b = pv::json::decode_text<Outer>(R"(["i", 1, null, [], [], 0])");
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(b->score, 1.0f);
}

TEST(JsonRecord, RefusedTexts) {
    struct Case {
        const char* text;
        const char* error_part;
    } cases[] = {
        {R"({"id":"i","id":"j","score":1,"inner":[],"empty":[],"count":1})", "duplicate field `id`"},
        {R"({"score":1,"inner":[],"empty":[],"count":1})", "missing field `id`"},
        {R"({"id":null,"score":1,"inner":[],"empty":[],"count":1})", "expected a string"},
        {R"(["i", 1, null, [], []])", "invalid length 5"},
        {R"(["i", 1, null, [], [], 0, 0])", "invalid length 7"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":5.0})", "floating point `5.0`"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":1e2})", "floating point `1e2`"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":-1})", "integer `-1`"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":4294967296})", "expected u32"},
        {R"({"id":"i","score":1e39,"inner":[],"empty":[],"count":1})", "expected f32"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":1} x)", "line 1"},
        {R"({"id":"i","score":1,"inner":[],"empty":[],"count":1},)", "parse error"},
        {"\xEF\xBB\xBF{}", "byte-order mark"},
        {"{\"id\":\"\xC3\x28\"}", "invalid UTF-8"},
        {"[\"i\", 1, null, [], [],\n 0, nope]", "line 2"},
        {"{\"id\":\"i\",\"score\":1,\"inner\":[],\"empty\":[],\n\"count\":true}", "line 2"},
        {"\"text\"", "expected struct Outer"},
        {R"({"id":"i","score":12345678901234567890123456789012345678901234567890e-10,"inner":[],"empty":[],"count":1})",
         "expected f32"},
    };
    for (const auto& c : cases) {
        auto r = pv::json::decode_text<Outer>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << " -> " << r.error();
    }
}

// Only integer lexemes decode into uint64. 2^64 − 1 fits and 2^64 overflows; "-0" reads as 0 but
// "-5" fails; "1.0", "1E2" and a quoted number fail even though their values are whole.
TEST(JsonRecord, IntegerWidths) {
    struct Case {
        const char* lexeme;
        bool ok;
        std::uint64_t value;
    } cases[] = {
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"-0", true, 0},
        {"0", true, 0},
        {"1.0", false, 0},
        {"1E2", false, 0},
        {"-5", false, 0},
        {"\"3\"", false, 0},
    };
    for (const auto& c : cases) {
        auto v = pv::json::parse(c.lexeme);
        ASSERT_TRUE(v) << c.lexeme;
        std::uint64_t out = 99;
        auto err = pv::json::decode_value(*v, out);
        EXPECT_EQ(!err, c.ok) << c.lexeme;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.lexeme;
        }
    }
    // A float too small for its width reads as zero rather than failing.
    auto tiny = pv::json::parse("1e-50");
    // 1e-50 is below the smallest float subnormal, about 1.4e-45. f starts at 1 so that the write
    // to 0 shows, and an empty result means success.
    float f = 1;
    EXPECT_FALSE(pv::json::decode_value(*tiny, f));
    EXPECT_EQ(f, 0.0f);
}

TEST(JsonParse, KeepsOrderRepeatsAndLexemes) {
    auto v = pv::json::parse(" {\"b\":1,\"a\":2.50,\"b\":[true,null,\"\\u00e9\\ud83d\\ude00\"]}\r\n\t");
    ASSERT_TRUE(v) << v.error();
    ASSERT_EQ(v->members.size(), 3u);
    EXPECT_EQ(v->members[0].first, "b");
    EXPECT_EQ(v->members[1].second.text, "2.50");
    EXPECT_FALSE(v->members[1].second.integer);
    EXPECT_EQ(v->members[2].second.items[2].text, "é😀");
    EXPECT_EQ(pv::json::to_compact(*v), "{\"b\":1,\"a\":2.50,\"b\":[true,null,\"é😀\"]}");
    // The explicit length of 10 keeps the bytes after the NUL, and those count as trailing text.
    const std::string nul_tail("{\"a\":1}\0{}", 10);
    EXPECT_FALSE(pv::json::parse(nul_tail));
    // Form feed is not JSON whitespace, and the other texts break the grammar in the same strict
    // way.
    for (const char* bad : {"{\"a\":1}\f", "[1,]", "// c\n1", "NaN", "01", "\"\\ud800\"", "\"a\tb\""})
        EXPECT_FALSE(pv::json::parse(bad)) << bad;
}

// `core` inside `depth` arrays, built by hand: built values may nest deeper than the reader takes.
pv::json::Value in_arrays(std::size_t depth, pv::json::Value core) {
    // Each pass moves the current core into a new array, so depth 2 around x gives [[x]].
    for (std::size_t i = 0; i < depth; ++i) {
        pv::json::Value outer = pv::json::Value::array();
        outer.items.push_back(std::move(core));
        core = std::move(outer);
    }
    return core;
}

// Every level costs a value of the tree: past the bound the text is refused where the level
// opens, before any more of it is read, whatever follows.
TEST(JsonParse, NestingIsBounded) {
    const std::size_t max = pv::json::kMaxNesting;
    auto arrays = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    std::string objects_at_bound, objects_past;
    for (std::size_t i = 0; i < max; ++i) objects_at_bound += "{\"a\":";
    // objects_past is built from the still-open prefix before the next line closes it, so both
    // texts share their first max levels.
    objects_past = objects_at_bound + "{\"a\":1" + std::string(max + 1, '}');
    objects_at_bound += "1" + std::string(max, '}');
    const std::string at = "nesting deeper than " + std::to_string(max) + " levels at ";
    struct Case {
        std::string text;
        std::string error;  // empty: read
    } cases[] = {
        {arrays(max), ""},
        {objects_at_bound, ""},
        {"[" + arrays(max - 1) + "," + arrays(max - 1) + "]", ""},  // breadth is not depth
        {arrays(max + 1), at + "line 1 column " + std::to_string(max + 1)},
        {objects_past, at + "line 1 column " + std::to_string(5 * max + 1)},
        {"{\"a\":[\n" + std::string(max - 1, '[') + "{}" + std::string(max - 1, ']') + "]}",
         at + "line 2 column " + std::to_string(max - 1)},
        // Refused at the bound, not at the end: the rest is never read.
        {std::string(8 << 20, '['), at + "line 1 column " + std::to_string(max + 1)},
    };
    for (const Case& c : cases) {
        auto v = pv::json::parse(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(v.ok()) << c.text.substr(0, 40) << ": " << v.error();
        } else {
            ASSERT_FALSE(v.ok()) << c.text.substr(0, 40);
            EXPECT_EQ(v.error(), c.error);
        }
    }
    // The list reader counts its list as the first level.
    auto elements = [](const std::string& text) {
        return pv::json::parse_list(text, [](pv::json::Value&) -> pv::json::DecodeStatus { return std::nullopt; });
    };
    // The list is level one, so max − 1 inner arrays reach the bound exactly, and one more fails
    // at column max + 1.
    EXPECT_TRUE(elements("[" + arrays(max - 1) + "]").ok());
    auto past = elements("[" + arrays(max) + "]");
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error(), at + "line 1 column " + std::to_string(max + 1));
}

TEST(JsonParse, DeepValuesDecodeWithoutRecursion) {
    // 100001 arrays, far past kMaxNesting, which only limits parsing. A one-element array is not a
    // six-value Outer, so decode_value must return an error rather than recurse.
    pv::json::Value deep = in_arrays(100000, pv::json::Value::array());
    Outer o;
    EXPECT_TRUE(pv::json::decode_value(deep, o).has_value());
}

// Copies, writers and walks over a value never recurse on its depth.
TEST(JsonValue, DeepValuesCopyWriteAndWalk) {
    // Each object has one key, so both writers must give this text. walk_values visits the depth
    // arrays plus the outer object, the "k" object and its 1, hence depth + 3.
    const std::size_t depth = 300000;
    std::string text = "{\"a\":" + std::string(depth, '[') + "{\"k\":1}" + std::string(depth, ']') + "}";
    pv::json::Value k = pv::json::Value::object();
    k.members.emplace_back("k", pv::json::Value::from_u64(1));
    pv::json::Value v = pv::json::Value::object();
    v.members.emplace_back("a", in_arrays(depth, std::move(k)));
    pv::json::Value copy = v;
    pv::json::Value assigned;
    assigned = copy;
    EXPECT_EQ(pv::json::to_compact(assigned), text);
    EXPECT_EQ(pv::json::to_map_reply(copy), text);
    std::size_t seen = 0;
    EXPECT_TRUE(pv::json::walk_values(copy, [&](pv::json::Value&) { return ++seen > 0; }));
    EXPECT_EQ(seen, depth + 3);
    // A small mixed value keeps order, kinds and member keys through the copy.
    auto small = pv::json::parse(R"({"b":[1,2.5,"x",null,true,{"z":{},"a":[]}],"a":-3})");
    ASSERT_TRUE(small);
    pv::json::Value c = *small;
    EXPECT_EQ(pv::json::to_compact(c), R"({"b":[1,2.5,"x",null,true,{"z":{},"a":[]}],"a":-3})");
    // Sorting moves "a" before "b" at both levels, while array order stays.
    EXPECT_EQ(pv::json::to_map_reply(c), R"({"a":-3,"b":[1,2.5,"x",null,true,{"a":[],"z":{}}]})");
}

}  // namespace
}  // namespace pv::test
