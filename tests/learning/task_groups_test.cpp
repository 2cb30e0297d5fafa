/*
 * Tests how crells are grouped into tasks by their patterns, how groups are ordered, and how
 * display dates are parsed. task_groups puts each crell into the group of the first pattern whose
 * task type occurs in its title or whose name equals it. Crells that match nothing go into a
 * "General Task" group. Groups come newest first by the date of their first crell, and unreadable
 * dates go last. readiness_of and pattern_insight turn a confidence and a recording count into a
 * status and a message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/json.hpp"
#include "learning/task_groups.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::Crell;
using learning::parse_display_date;
using learning::Readiness;
using learning::readiness_of;
using learning::task_groups;

// Every test crell has 2 screenshots and the session folder "/s/<id>".
Crell crell(std::string id, std::string title, std::string date = "05 Mar 2025, 09:07") {
    std::string dir = "/s/" + id;
    return Crell{std::move(id), std::move(title), std::move(date), 2, std::move(dir)};
}

// Built on the fixture's pattern helper, with the task type and name replaced.
BehaviorPattern typed_pattern(std::string id, std::string task_type, std::string name, float confidence = 0.9f) {
    BehaviorPattern p = pattern(std::move(id), confidence);
    p.task_type = std::move(task_type);
    p.auto_name = std::move(name);
    return p;
}

// The whole reply as JSON text, for exact comparison.
std::string groups_text(const std::vector<Crell>& c, const std::vector<BehaviorPattern>& p) {
    return json::to_map_reply(task_groups(c, p));
}

// (task_type, pattern_id, crell ids) of each group, in order.
std::vector<std::string> summary(const std::vector<Crell>& c, const std::vector<BehaviorPattern>& p) {
    std::vector<std::string> out;
    for (const json::Value& g : task_groups(c, p).items) {
        // Looks up keys with find and dereferences the result, so every group must carry all four
        // keys. A group prints as, for example, "Coding|p1|Evening Coding Session|c," with a comma
        // after each crell id.
        std::string line = g.find("task_type")->text + "|" + g.find("pattern_id")->text + "|" +
                           g.find("task_name")->text + "|";
        for (const json::Value& item : g.find("crells")->items) line += item.find("id")->text + ",";
        out.push_back(line);
    }
    return out;
}

TEST(TaskGroups, NoPatternsOneGeneralGroup) {
    // With no patterns, all crells share one group. It has confidence 0.5, dominant app "Unknown",
    // an empty pattern id and the name of the first crell, and its keys come out in sorted order.
    std::vector<Crell> crells = {crell("2", "Newest"), crell("1", "Older", "01 Jan 2025, 10:00")};
    EXPECT_EQ(groups_text(crells, {}),
              R"([{"confidence":0.5,"crells":[{"date":"05 Mar 2025, 09:07","id":"2","screenshots_count":2,)"
              R"("session_dir":"/s/2","title":"Newest"},{"date":"01 Jan 2025, 10:00","id":"1","screenshots_count":2,)"
              R"("session_dir":"/s/1","title":"Older"}],"dominant_app":"Unknown","pattern_id":"","task_name":"Newest",)"
              R"("task_type":"General Task"}])");
    // With no crells there are no groups, whatever the patterns.
    EXPECT_EQ(groups_text({}, {typed_pattern("p", "Coding", "x")}), "[]");
}

TEST(TaskGroups, MembershipTable) {
    std::vector<BehaviorPattern> pats = {typed_pattern("p1", "Coding", "Evening Coding Session"),
                                         typed_pattern("p2", "Research", "Shared Name"),
                                         typed_pattern("p3", "Writing", "Shared Name"),
                                         typed_pattern("p4", "Coding", "Other Coding")};
    struct Case {
        const char* name;
        std::vector<Crell> crells;
        std::vector<std::string> expect;
    } cases[] = {
        {"title contains a task type", {crell("c", "Coding notes")}, {"Coding|p1|Evening Coding Session|c,"}},
        {"first same-name pattern wins", {crell("c", "Shared Name")}, {"Research|p2|Shared Name|c,"}},
        {"no match joins General Task", {crell("c", "Holiday")}, {"General Task||Holiday|c,"}},
        {"case matters", {crell("c", "coding")}, {"General Task||coding|c,"}},
        {"two Coding patterns give one group named after the newest crell's pattern",
         {crell("n", "Other Coding"), crell("o", "Coding again", "01 Jan 2025, 10:00")},
         {"Coding|p1|Evening Coding Session|n,o,"}},
    };
    for (const Case& c : cases) EXPECT_EQ(summary(c.crells, pats), c.expect) << c.name;

    std::vector<BehaviorPattern> named_first = {typed_pattern("w", "Writing", "Research log"),
                                                typed_pattern("r", "Research", "x")};
    // Pattern order decides between an exact name match and a contained type: whichever pattern
    // comes first in the list wins.
    EXPECT_EQ(summary({crell("c", "Research log")}, named_first), (std::vector<std::string>{"Writing|w|Research log|c,"}));
    std::vector<BehaviorPattern> type_first = {typed_pattern("r", "Research", "x"),
                                               typed_pattern("w", "Writing", "Research log")};
    EXPECT_EQ(summary({crell("c", "Research log")}, type_first), (std::vector<std::string>{"Research|r|x|c,"}));
    // An empty task type is in every title.
    EXPECT_EQ(summary({crell("c", "Anything")}, {typed_pattern("e", "", "n")}), (std::vector<std::string>{"|e|n|c,"}));
}

TEST(TaskGroups, OrderedByFirstCrellDateNewestFirstUnreadableLast) {
    // The helper gives each pattern a name different from any title, so membership here comes from
    // the task type alone.
    std::vector<BehaviorPattern> pats = {typed_pattern("a", "Alpha", "A"), typed_pattern("b", "Beta", "B"),
                                         typed_pattern("c", "Gamma", "C"), typed_pattern("d", "Delta", "D")};
    std::vector<Crell> crells = {crell("1", "Delta", "5 Mar 2025, 09:07"), crell("2", "Alpha", "31 Dec 2024, 23:59"),
                                 crell("3", "Beta", "05 Mar 2025, 09:07"), crell("4", "Gamma", "28 Feb 2025, 18:30"),
                                 crell("5", "Alpha", "01 Jan 2030, 00:00")};
    // Beta (05 Mar 2025) comes before Gamma (28 Feb 2025). Alpha is dated by its first crell (31
    // Dec 2024), not by its 2030 one. Delta's "5 Mar" does not parse, so it goes last.
    EXPECT_EQ(summary(crells, pats), (std::vector<std::string>{"Beta|b|B|3,", "Gamma|c|C|4,", "Alpha|a|A|2,5,",
                                                                "Delta|d|D|1,"}));
}

TEST(DisplayDate, Parser) {
    // The result is year, month, day, hour and minute.
    EXPECT_EQ(parse_display_date("05 Mar 2025, 09:07"), (std::array<int, 5>{2025, 3, 5, 9, 7}));
    // Each string breaks one rule: a single-digit day, a lowercase month, a missing comma, day 32,
    // hour 24, minute 60, a trailing space, an empty string or day 00.
    for (const char* bad : {"5 Mar 2025, 09:07", "05 mar 2025, 09:07", "05 Mar 2025 09:07", "32 Mar 2025, 09:07",
                            "05 Mar 2025, 24:00", "05 Mar 2025, 09:60", "05 Mar 2025, 09:07 ", "", "00 Mar 2025, 09:07"})
        EXPECT_FALSE(parse_display_date(bad).has_value()) << bad;
}

TEST(Insight, ThresholdsAndMessages) {
    struct Case {
        float c;
        std::uint32_t n;
        const char* status;
        const char* message;
    } cases[] = {
        {0.9f, 1, "ready_to_automate", "Algorithm fully learned this task. Ready to replay automatically."},
        {std::nextafter(0.9f, 0.0f), 3, "learning", "Still learning. Record 7 more times to improve."},
        {0.6f, 9, "learning", "Still learning. Record 1 more times to improve."},
        {0.6f, 10, "learning", "Still learning. Record 1 more times to improve."},
        {0.6f, 25, "learning", "Still learning. Record 1 more times to improve."},
        {std::nextafter(0.6f, 0.0f), 1, "needs_more_data", "Record this task a few more times to help the algorithm learn."},
        {0.2000001f, 1, "needs_more_data", "Record this task a few more times to help the algorithm learn."},
        {0.2f, 1, "too_unpredictable", "This task is different every time. Cannot be automated reliably."},
        {0.0f, 1, "too_unpredictable", "This task is different every time. Cannot be automated reliably."},
    };
    for (const Case& c : cases) {
        Readiness r = readiness_of(c.c, c.n);
        EXPECT_EQ(r.status, c.status) << c.c;
        EXPECT_EQ(r.message, c.message) << c.c;
    }
}

TEST(Insight, LastPatternOfTheTypeAndNoData) {
    BehaviorPattern a = typed_pattern("a", "Coding", "First", 0.95f);
    BehaviorPattern b = typed_pattern("b", "Coding", "Last", 0.6f);
    b.recording_count = 3;
    b.app_sequence = {"Code", "Chrome"};
    b.dominant_app = "Code";
    b.stability_score = 0.45f;
    b.variables = {"v"};
    BehaviorPattern other = typed_pattern("c", "Research", "R", 0.1f);
    std::vector<BehaviorPattern> pats = {a, b, other};
    // The later Coding pattern b is chosen over a despite a's higher confidence. Floats are
    // written widened to double, so 0.6f prints as 0.6000000238418579. Stability comes from
    // stability_score.
    EXPECT_EQ(json::to_map_reply(pattern_insight("Coding", pats)),
              R"({"app_sequence":["Code","Chrome"],"auto_name":"Last","confidence":0.6000000238418579,)"
              R"("dominant_app":"Code","message":"Still learning. Record 7 more times to improve.",)"
              R"("recording_count":3,"stability":0.44999998807907104,"status":"learning","task_type":"Coding",)"
              R"("time_of_day":"Morning","variables":["v"]})");
    // Task types match case-sensitively, and an unknown type gives only the status "no_data".
    EXPECT_EQ(json::to_map_reply(pattern_insight("coding", pats)), R"({"status":"no_data"})");
    EXPECT_EQ(json::to_map_reply(pattern_insight("Design", pats)), R"({"status":"no_data"})");
}

}  // namespace
}  // namespace pv::test
