// The compact JSON of the answer records and event payloads: keys, their order, null and
// left-out members.
#include "backend/answer_records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv::desktop::backend {
namespace {

TEST(AnswerRecords, KeysInOrderWithNullAndLeftOutMembers) {
  FileInfo known{"/p/a.png", "a.png", 10, 3, 4};
  // A file with unknown dimensions still lists width and height, written as null.
  FileInfo unknown{"/p/b", "b", 0, std::nullopt, std::nullopt};
  EXPECT_EQ(file_info_list_response({known, unknown}),
            R"([{"path":"/p/a.png","name":"a.png","size_bytes":10,"width":3,"height":4},)"
            R"({"path":"/p/b","name":"b","size_bytes":0,"width":null,"height":null}])");
  // An empty list gives "[]".
  EXPECT_EQ(file_info_list_response({}), "[]");

  // 1 << 64 is one past the largest 64-bit value and must come out as the exact integer
  // 18446744073709551616.
  ResizeStats stats{1, 2, "/o.jpg", json::uint128(1) << 64};
  EXPECT_EQ(to_json(stats), R"({"input_bytes":1,"output_bytes":2,"output_path":"/o.jpg",)"
                            R"("elapsed_ms":18446744073709551616})");

  // The four unset optional members of an item event are left out altogether rather than written
  // as null.
  BatchItemEvent start{"/a.png", 1, 2, "processing", {}, {}, {}, {}};
  EXPECT_EQ(to_json(start), R"({"path":"/a.png","index":1,"total":2,"status":"processing"})");
  // Zero output bytes are still written, and the unset error is left out.
  BatchItemEvent done{"/a.png", 1, 2, "done", 5, 0, "/o.png", std::nullopt};
  EXPECT_EQ(to_json(done), R"({"path":"/a.png","index":1,"total":2,"status":"done",)"
                           R"("input_bytes":5,"output_bytes":0,"output_path":"/o.png"})");
  BatchItemEvent failed{"/b", 2, 2, "error", std::nullopt, std::nullopt, std::nullopt, "x"};
  EXPECT_EQ(to_json(failed), R"({"path":"/b","index":2,"total":2,"status":"error","error":"x"})");

  EXPECT_EQ(to_json(BatchProgress{1, 3, "/a"}), R"({"done":1,"total":3,"current":"/a"})");
  // Each error pair becomes a two-element array, in list order.
  BatchSummary summary{1, 2, 0, 7, {{"/b", "e1"}, {"/c", "e2"}}};
  EXPECT_EQ(to_json(summary), R"({"processed":1,"failed":2,"skipped":0,"elapsed_ms":7,)"
                              R"("errors":[["/b","e1"],["/c","e2"]]})");
  EXPECT_EQ(to_json(AppDirs{"/c", "/c/p", "/l"}),
            R"({"config_dir":"/c","presets_dir":"/c/p","log_dir":"/l"})");
  EXPECT_EQ(to_json(CliStatus{{"a", "b"}, "/bin", true}),
            R"({"installed":["a","b"],"bin_dir":"/bin","on_path":true})");
}

}  // namespace
}  // namespace kiv::desktop::backend
