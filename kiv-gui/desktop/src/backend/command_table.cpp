// The command table: each command's name, lane, arguments in decoding order and body.
#include "backend/command_table.hpp"

#include <string>
#include <string_view>

#include "backend/answer_records.hpp"
#include "backend/preset_store.hpp"
#include "kiv/desktop/integration.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/presets.hpp"

namespace kiv::desktop::backend {

namespace {

// This is the JSON text a command answers with when it succeeds with no value to give.
const std::string kNull = "null";

// A status with no value becomes either its error text or the JSON `null`.
Answer from_platform(PlatformStatus s) {
  if (!s) return std::move(s).error();
  return kNull;
}
template <class T, class Write>
Answer from_platform(PlatformResult<T> r, Write write) {
  if (!r) return std::move(r).error();
  return write(*r);
}

// One argument of a command: its key and the reader of its JSON value.
template <class T>
struct Arg {
  // This is the name under which the value is looked up in the call's arguments. The same keys, in
  // the same order, make up the command's key list.
  std::string_view key;
  ReadResult<T> (*reader)(const json::Value&);
};

// Decodes the arguments in the order given, the first that fails answering for the call, then
// calls run(env, values...).
template <class Run>
Answer decode_and_run(const Arguments&, const CommandEnv& env, const Run& run) {
  // This is the end of the recursion. Every argument has been decoded and captured in the nested
  // `run`, which now needs only the environment.
  return run(env);
}
template <class Run, class T, class... Rest>
Answer decode_and_run(const Arguments& a, const CommandEnv& env, const Run& run, const Arg<T>& arg,
                      const Rest&... rest) {
  // The first argument whose decoding fails ends the call with that error. The arguments after it
  // are never read.
  auto value = a.record(arg.key, arg.reader);
  if (!value) return std::move(value).error();
  // Each step wraps `run` in a lambda that puts this value first. Take resize_one with path,
  // output, pipeline. After path, the wrapper is run(e, path, more...). After output, it is run(e,
  // path, output, more...). The base case then calls run(e, path, output, pipeline). `value` is
  // captured by reference, which works because every wrapper is called before this frame returns.
  return decode_and_run(
      a, env, [&](const CommandEnv& e, const auto&... more) { return run(e, *value, more...); },
      rest...);
}

// The body of a command taking the arguments `args`, in this order.
template <class Run, class... T>
CommandBody taking(Run run, Arg<T>... args) {
  // The body owns copies of `run` and the `Arg`s. The keys list is built from the same pack, so it
  // matches the decoding order.
  return {[run, args...](const Arguments& a, const CommandEnv& env) -> Answer {
            return decode_and_run(a, env, run, args...);
          },
          {args.key...}};
}

}  // namespace

const std::vector<Command>& command_table() {
  // The table is a function-local static, built once, with thread-safe initialisation, on the
  // first call. A body declared with `const Platform&` receives the `CommandEnv`, bound to its
  // `Platform` base.
  static const std::vector<Command> table = {
      {"ping_core", Access::reads, taking([](const Platform&) { return ping_core(); })},
      {"make_files", Access::reads,
       taking(
           [](const Platform&, const std::vector<std::string>& paths) { return make_files(paths); },
           Arg{"paths", text_list_argument})},
      {"resize_one", Access::writes,
       taking([](const Platform&, const std::string& path, const std::string& output,
                 const PipelineOptions& pipeline) { return resize_one(path, output, pipeline); },
              Arg{"path", text_argument}, Arg{"output", text_argument},
              Arg{"pipeline", pipeline_argument})},
      {"cli_status", Access::reads,
       taking([](const Platform& p) -> Answer { return to_json(cli_status(p)); })},
      {"scan_folder", Access::reads,
       taking([](const Platform&, const std::string& path,
                 bool recursive) { return scan_folder(path, recursive); },
              Arg{"path", text_argument}, Arg{"recursive", bool_argument})},
      {"cli_install", Access::writes,
       taking(
           [](const Platform& p, const std::string& name) {
             // On success, the answer is the path `cli_install` returns, as a quoted JSON string.
             return from_platform(cli_install(p, name),
                                  [](const std::string& path) { return json::quote(path); });
           },
           Arg{"name", text_argument})},
      {"list_presets", Access::reads,
       taking([](const Platform&) { return list_presets_answer(); })},
      {"resize_batch", {}, {{}, {kBatchInputKey}}, spawn_resize_batch},
      {"get_app_dirs", Access::reads, taking([](const Platform& p) {
         // The app folders are serialised with `to_json`.
         return from_platform(get_app_dirs(p), [](const AppDirs& d) { return to_json(d); });
       })},
      {"cli_uninstall", Access::writes,
       taking([](const Platform& p,
                 const std::string& name) { return from_platform(cli_uninstall(p, name)); },
              Arg{"name", text_argument})},
      {"make_thumbnail", Access::reads_in_numbers,
       taking([](const Platform&, const std::string& path,
                 uint32_t max_edge) { return make_thumbnail(path, max_edge); },
              Arg{"path", text_argument}, Arg{"maxEdge", u32_argument})},
      {"preview_pipeline", Access::reads,
       taking(
           [](const CommandEnv& e, const std::string& path, const PipelineOptions& pipeline,
              uint32_t max_edge) { return preview_pipeline(path, pipeline, max_edge, *e.sources); },
           Arg{"path", text_argument}, Arg{"pipeline", pipeline_argument},
           Arg{"maxEdge", u32_argument})},
      {"save_user_preset", Access::writes,
       taking(
           [](const Platform& p, const Preset& preset) {
             // The answer is the saved file's path, quoted as a JSON string.
             return from_platform(save_user_preset(p, preset),
                                  [](const std::string& path) { return json::quote(path); });
           },
           Arg{"preset", preset_argument})},
      {"list_user_presets", Access::reads, taking([](const Platform& p) {
         // `list_user_presets` already yields JSON text, so it goes out unchanged.
         return from_platform(list_user_presets(p), [](const std::string& j) { return j; });
       })},
      {"reveal_in_explorer", Access::writes,
       taking([](const Platform& p,
                 const std::string& path) { return from_platform(reveal_in_explorer(p, path)); },
              Arg{"path", text_argument})},
      {"delete_user_preset", Access::writes,
       taking([](const Platform& p,
                 const std::string& name) { return from_platform(delete_user_preset(p, name)); },
              Arg{"name", text_argument})},
      {"context_menu_status", Access::reads, taking([](const Platform& p) -> Answer {
         // The status becomes the JSON literal true or false. This command has no error case.
         return std::string(context_menu_status(p) ? "true" : "false");
       })},
      {"context_menu_install", Access::writes,
       taking([](const Platform& p) { return from_platform(context_menu_install(p)); })},
      {"resize_one_with_stats", Access::writes,
       taking(
           [](const Platform&, const std::string& path, const std::string& output,
              const PipelineOptions& pipeline) {
             // The answer carries the sizes, output path and elapsed time as JSON, instead of the
             // `null` that resize_one gives.
             return resize_one_with_stats(path, output, pipeline);
           },
           Arg{"path", text_argument}, Arg{"output", text_argument},
           Arg{"pipeline", pipeline_argument})},
      {"context_menu_uninstall", Access::writes,
       taking([](const Platform& p) { return from_platform(context_menu_uninstall(p)); })},
  };
  // A reference to the static table is returned. Every caller shares the same entries, which are
  // never rebuilt.
  return table;
}

}  // namespace kiv::desktop::backend
