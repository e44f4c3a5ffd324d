// The client of the serving channel: the kept converters of one run, docpress for the
// mail gateway's attachments (mail/postbridge/gateway.cpp) and the framework's kvxdump for
// the index builder's folder road (indexer/extract.cpp). Conversions are queued by the
// caller and taken back in its own order. A converter runs in its serving mode (the
// channel of serve_format.h): a process takes conversions one after another, so the
// framework and its readers load once, and up to max_servers such processes run at once.
// Each is a child in a process group of its own with a parent-death signal; a conversion
// past its time limit has its converter's group killed, a converter that dies takes only
// the conversion it was on with it, and the next conversion starts a fresh converter. A
// converter is also replaced after kServerDocuments conversions or once it holds more
// than kServerResident bytes. A converter program that does not serve (it ends without
// the hello) makes the run fall back to one process per conversion, one at a time, as
// converters are run by platform/process.h. Every child is reaped. The helper tools a
// converter starts in its turn follow helper_tools.h.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::convert {

struct ConverterSettings {
  std::string path;         // the converter program
  int timeout_seconds = 60; // whole seconds per conversion; 0 or less: stopped at the first look
};

// Conversions one converter process serves before it is replaced.
inline constexpr size_t kServerDocuments = 1000;
// Resident bytes past which a converter is replaced after its answer.
inline constexpr size_t kServerResident = size_t(512) << 20;

// How many converters a large run keeps busy: the processors this process may run on.
size_t converters_for_machine();

class ConverterPool {
 public:
  struct Counts {
    size_t servers_started = 0;  // serving converters started
    size_t answered = 0;         // conversions a serving converter answered
    size_t lost = 0;             // conversions whose converter died or ran past its time
    size_t one_shot = 0;         // conversions run as one process each
  };

  ConverterPool() = default;
  ~ConverterPool() { stop(); }
  ConverterPool(const ConverterPool&) = delete;
  ConverterPool& operator=(const ConverterPool&) = delete;

  // Starts a run: the converter, the folder it works in (the one-shot run logs its failures
  // there), the most converters at once (at least one) and the conversions one converter
  // serves before it is replaced. Nothing is started yet.
  void start(const ConverterSettings& converter, const std::string& working_dir, size_t max_servers,
             size_t server_documents = kServerDocuments);
  // Ends every converter (its group killed, reaped) and forgets all conversions.
  void stop();

  // Queues the conversion of input into output; its number, ascending.
  uint64_t submit(const std::string& input, const std::string& output);
  // True once the conversion has ended: answered, lost, or run as one process.
  bool finished(uint64_t id) const;
  // The failure lines a serving converter answered for a finished conversion (the
  // one-shot run wrote its own); the conversion is forgotten. *status, when asked for, gets
  // the status the converter answered, empty when none answered (the converter was lost,
  // or the conversion ran as one process).
  std::string take_log(uint64_t id, std::string* status = nullptr);
  // Conversions queued or running.
  size_t unfinished() const;
  // The process id of the serving converter at work on a conversion, or -1 when none is
  // (the conversion waits, has ended, or runs as one process). Its process group is its own.
  pid_t converter_of(uint64_t id) const;

  // Hands queued conversions to converters, takes their answers and ends those past their
  // time. Waits up to wait_ms (negative: until a conversion ends) when nothing has come;
  // with one process per conversion, runs the next queued one instead.
  void pump(int wait_ms);

  // False once the converter has proved not to serve: conversions run one at a time.
  bool serving() const { return mode_ != Mode::OneShot; }
  // The most conversions that run at once.
  size_t capacity() const { return mode_ == Mode::OneShot ? 1 : max_servers_; }
  const Counts& counts() const { return counts_; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Mode { Trying, Serving, OneShot };
  struct Job {
    std::string input, output;
  };
  struct Server {
    pid_t pid = -1;
    int channel = -1;  // our end of the socket that is its standard input and output
    int pidfd = -1;
    std::string received;
    bool hello = false;
    bool busy = false;
    uint64_t id = 0;  // the conversion it is on, when busy
    Job job;
    Clock::time_point deadline;
    size_t documents = 0;
    bool answered = false;  // an answer came since its size was last looked at
  };
  enum class End { OnItsOwn, Killed, NotAServer };

  void dispatch();
  Server* start_server();
  bool send_request(Server& server, uint64_t id, Job job);
  // Reads what the converter wrote; false when its end has come (or it broke the channel).
  bool receive(Server& server, bool& not_a_server);
  void end_server(size_t at, End how);
  void run_one_shot();
  int timeout_ms() const;

  ConverterSettings converter_;
  std::string program_;  // absolute
  std::string working_dir_;
  size_t max_servers_ = 1;
  size_t server_documents_ = kServerDocuments;
  Mode mode_ = Mode::Trying;
  uint64_t next_id_ = 1;
  std::map<uint64_t, Job> queued_;                    // by number: first come, first served
  std::unordered_map<uint64_t, std::string> done_;    // finished: the answered failure lines
  std::unordered_map<uint64_t, std::string> statuses_;  // the answered statuses
  std::vector<std::unique_ptr<Server>> servers_;
  Counts counts_;
};

}  // namespace qm::convert
