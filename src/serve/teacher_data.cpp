/*
 * The teacher's view of the class is put together here and written out as JSON or CSV.
 * BuildClassView merges the store's sessions and runs with the sessions now live into one
 * ClassView; StateJson and ResultsCsv only format that view and do not ask the store again.
 * ArchiveFolderName stands apart and turns a session's name, start and id into a folder name fit
 * for common file systems.
 */
#include "serve/teacher_data.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "batch/json.h"

namespace serve {
namespace {

namespace json = batch::json;

// Used for the JSON and the CSV alike, so both show the same digits: 0.256 becomes "0.26" in each.
std::string Fixed2(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Costs(const store::StrategyCosts& costs) {
    return json::Builder()
        .Add("observed", json::String(costs.Observed))
        .Add("expected", json::String(costs.Expected))
        .Add("exact", json::Number(costs.Exact))
        .Text();
}

std::string SessionJson(const TeacherSession& s) {
    // Add takes a value that is already JSON text: strings go through json::String for quoting,
    // while the bare words true and false are put in as they are.
    return json::Builder()
        .Add("id", json::String(s.Id))
        .Add("name", json::String(s.Name))
        .Add("state", json::String(s.State))
        .Add("started", json::Number(static_cast<long>(s.Started)))
        .Add("runs", json::Number(static_cast<long>(s.Runs)))
        .Add("watch", s.Live ? "true" : "false")
        .Text();
}

std::string RunJson(const TeacherRun& r) {
    const store::RunScenario& s = r.Run.Scenario;
    return json::Builder()
        .Add("name", json::String(r.Name))
        .Add("session", json::String(r.Run.SessionId))
        .Add("started", json::Number(static_cast<long>(r.SessionStarted)))
        .Add("lot_size", json::Number(static_cast<long>(s.LotSize)))
        .Add("pmin", json::String(Fixed2(s.Pmin)))
        .Add("pmax", json::String(Fixed2(s.Pmax)))
        .Add("cycle", json::Number(static_cast<long>(s.Cycle)))
        .Add("k1", json::String(Fixed2(s.K1)))
        .Add("k2", json::String(Fixed2(s.K2)))
        .Add("n", json::Number(static_cast<long>(s.SampleSize)))
        .Add("c", json::Number(static_cast<long>(s.AcceptNumber)))
        .Add("lots", json::Number(static_cast<long>(s.Lots)))
        .Add("seed", json::Number(static_cast<long>(s.Seed)))
        .Add("sorting", Costs(r.Run.Sorting))
        .Add("zero", Costs(r.Run.Zero))
        .Add("sampling", Costs(r.Run.Sampling))
        .Text();
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    // The first byte's high bits give the length: 0xc3 >> 5 is 6, so 2 bytes; 0xe2 >> 4 is 14, so
    // 3; 0xf0 >> 3 is 30, so 4. A continuation byte such as 0x80 matches none and gives 0.
    size_t length = first < 0x80         ? 1
                    : (first >> 5) == 6  ? 2
                    : (first >> 4) == 14 ? 3
                    : (first >> 3) == 30 ? 4
                                         : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // within it.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
    return length;
}

}  // namespace

// Sessions come first, from the store and then from `live`, since the runs are matched against
// them. `store` may be null: the view then holds the live sessions alone, without names or runs.
ClassView BuildClassView(store::ClassStore* store, const std::vector<LiveSession>& live) {
    ClassView view;
    // Positions in view.Sessions rather than pointers, which would dangle when the vector grows.
    std::map<std::string, size_t> byId;
    // Names already looked up, so a trainee with many sessions costs one query. A trainee not
    // found is remembered too, as an empty name.
    std::map<std::string, std::string> names;
    const auto nameOf = [&](const std::string& trainee) -> std::string {
        if (!store || trainee.empty()) return "";
        auto it = names.find(trainee);
        if (it == names.end()) {
            const auto found = store->FindTrainee(trainee);
            it = names.emplace(trainee, found ? found->Name : "").first;
        }
        return it->second;
    };
    if (store)
        for (const store::SessionRecord& s : store->AllSessions()) {
            byId[s.Id] = view.Sessions.size();
            // Every stored session starts as "ended", even one without a recorded end; the loop
            // over `live` then corrects those still running.
            view.Sessions.push_back(
                {s.Id, nameOf(s.TraineeId), "ended", s.Started, s.Directory, 0, false});
        }
    for (const LiveSession& s : live) {
        auto it = byId.find(s.Id);
        if (it == byId.end()) {
            byId[s.Id] = view.Sessions.size();
            // A live session the store does not know gets no name, and its id serves as its
            // directory.
            view.Sessions.push_back({s.Id, "", s.State, s.Started, s.Id, 0, true});
        } else {
            view.Sessions[it->second].State = s.State;
            view.Sessions[it->second].Live = true;
        }
    }
    if (store)
        for (store::RunRecord& run : store->AllRuns()) {
            TeacherRun row;
            // A run whose session is unknown is still listed, with no name.
            if (auto it = byId.find(run.SessionId); it != byId.end()) {
                TeacherSession& session = view.Sessions[it->second];
                ++session.Runs;
                row.Name = session.Name;
                row.SessionStarted = session.Started;
            }
            // Moved last, because the lookup above still needs run.SessionId.
            row.Run = std::move(run);
            view.Runs.push_back(std::move(row));
        }
    return view;
}

std::string StateJson(const ClassView& view, const std::vector<std::string>& joinUrls,
                      const std::string& assignment) {
    // These three hold lists, so their Add takes a value and no key.
    json::Builder sessions(true), runs(true), join(true);
    for (const TeacherSession& s : view.Sessions) sessions.Add(SessionJson(s));
    for (const TeacherRun& r : view.Runs) runs.Add(RunJson(r));
    for (const std::string& url : joinUrls) join.Add(json::String(url));
    return json::Builder()
               .Add("sessions", sessions.Text())
               .Add("runs", runs.Text())
               .Add("join", join.Text())
               .Add("assignment", assignment)
               .Text() +
           "\n";
}

// A spreadsheet takes a field starting with one of these characters for a formula, so an
// apostrophe goes in front. That comes before the quoting, so it ends up inside the quotes: =a,b
// becomes "'=a,b". Quotes within a field are doubled: a"b becomes "a""b". Number columns pass
// through here too, so -5 goes out as '-5.
std::string CsvField(std::string_view text) {
    std::string field;
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        field = "'";
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// 0 gives "1970-01-01T00:00:00Z"; a time whose year gmtime_r cannot represent gives an empty text.
std::string UtcText(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    tm utc{};
    char text[32] = "";
    if (gmtime_r(&when, &utc) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Up to ten significant digits without trailing zeros: 12.5 stays "12.5", and 1.0 / 3 becomes
// "0.3333333333".
std::string ExactText(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string ResultsCsv(const ClassView& view) {
    // The fields below must keep this order: 13 for the run and its scenario, then three groups of
    // three costs, 22 in all. Within a group the order is that of `strategies`: sorting, zero,
    // sampling.
    std::string csv =
        "name,session,started,lot_size,pmin,pmax,cycle,k1,k2,n,c,lots,seed,observed_sorting,"
        "observed_zero,observed_sampling,expected_sorting,expected_zero,expected_sampling,"
        "exact_sorting,exact_zero,exact_sampling\r\n";
    for (const TeacherRun& r : view.Runs) {
        const store::RunScenario& s = r.Run.Scenario;
        const store::StrategyCosts* strategies[] = {&r.Run.Sorting, &r.Run.Zero, &r.Run.Sampling};
        std::vector<std::string> fields = {r.Name,
                                           r.Run.SessionId,
                                           UtcText(r.SessionStarted),
                                           std::to_string(s.LotSize),
                                           Fixed2(s.Pmin),
                                           Fixed2(s.Pmax),
                                           std::to_string(s.Cycle),
                                           Fixed2(s.K1),
                                           Fixed2(s.K2),
                                           std::to_string(s.SampleSize),
                                           std::to_string(s.AcceptNumber),
                                           std::to_string(s.Lots),
                                           std::to_string(s.Seed)};
        for (const auto* costs : strategies) fields.push_back(costs->Observed);
        for (const auto* costs : strategies) fields.push_back(costs->Expected);
        for (const auto* costs : strategies) fields.push_back(ExactText(costs->Exact));
        for (size_t i = 0; i < fields.size(); ++i) csv += (i ? "," : "") + CsvField(fields[i]);
        csv += "\r\n";
    }
    return csv;
}

std::string ArchiveFolderName(const std::string& name, int64_t started, const std::string& id) {
    // At most 80 bytes of the name, cut where a character ends.
    std::string folder;
    for (size_t at = 0; at < name.size() && folder.size() < 80;) {
        const size_t length = Utf8Length(name, at);
        const unsigned char c = static_cast<unsigned char>(name[at]);
        // A byte that starts no valid character becomes one underscore, and only that byte is
        // skipped, so a good character right after it is kept.
        if (length == 0) {
            folder += '_';
            ++at;
            continue;
        }
        // Control characters, path separators and the characters Windows refuses in file names:
        // "a/b" becomes "a_b". Longer sequences are copied whole.
        const bool unsafe =
            length == 1 && (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' ||
                            c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|');
        if (unsafe)
            folder += '_';
        else
            folder.append(name, at, length);
        at += length;
    }
    if (folder.empty()) folder = "session";
    // A leading dot would hide the unpacked folder on Unix. folder[0] exists, as an empty name has
    // just been replaced.
    if (folder[0] == '.' || folder[0] == ' ') folder[0] = '_';
    const time_t when = static_cast<time_t>(started);
    tm local{};
    // Stays "unknown" when the time cannot be converted. The time is the server's local one, with
    // a dot between hours and minutes because a colon is among the characters replaced above.
    char stamp[32] = "unknown";
    if (localtime_r(&when, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &local);
    // The start of the id tells apart sessions of the same name begun in the same minute. Anything
    // but a lower-case hex digit is replaced, so the id cannot bring a separator into the name; a
    // shorter id gives a shorter tail.
    std::string tail = id.substr(0, 8);
    for (char& c : tail)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) c = '_';
    return folder + " " + stamp + " " + tail;
}

}  // namespace serve
