#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/CCmdError.h"
#include "link/CCommandObject.h"

namespace linktest {

enum class Direction { None, In, Out };

struct RecordedCommand {
  std::vector<std::uint8_t> cdb;
  Direction direction = Direction::None;
  std::vector<std::uint8_t> dataOut;  // bytes sent (Out)
  std::size_t readLength = 0;         // bytes asked for (In)
};

// What the fake answers to one command: the bytes copied into a read's
// buffer (at most its length; the rest stays as it was), then optionally an
// error thrown after the copy.
struct Reply {
  std::vector<std::uint8_t> data;
  std::optional<CCmdError> error;
};

// A transport that records every command and answers from a script of
// replies (one per command, in order; none left means success with no data)
// or from a responder function.
class RecordingCommandObject : public CCommandObject {
 public:
  using CCommandObject::ReadData;
  using CCommandObject::WriteData;

  std::string GetDeviceName(int index) const override { return index == 0 ? "fake" : ""; }
  bool Open() override { return true; }
  void Close() override {}
  void Reset() override {}
  std::uint32_t GetLinkValue() override { return 0; }

  // With `answerLength` set, the array form of a read leaves the buffer
  // holding exactly the reply (a transport that reports short or long
  // transfers).
  int ReadData(const CCDB& cdb, CMsgBuffer& data) override {
    if (!answerLength) {
      return CCommandObject::ReadData(cdb, data);
    }
    RecordedCommand command = Record(cdb, Direction::In);
    command.readLength = data.Size();
    Reply reply = Take(command);
    data.Assign(reply.data.data(), reply.data.size());
    return Finish(reply);
  }
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override {
    RecordedCommand command = Record(cdb, Direction::In);
    command.readLength = length;
    Reply reply = Take(command);
    std::copy_n(reply.data.begin(), std::min(length, reply.data.size()), data);
    return Finish(reply);
  }
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override {
    RecordedCommand command = Record(cdb, Direction::Out);
    if (length != 0) {
      command.dataOut.assign(data, data + length);
    }
    return Finish(Take(command));
  }
  int ExecuteCommand(const CCDB& cdb) override { return Finish(Take(Record(cdb, Direction::None))); }

  void Script(Reply reply) { replies.push_back(std::move(reply)); }
  void ScriptData(std::vector<std::uint8_t> data) { replies.push_back(Reply{std::move(data), std::nullopt}); }
  void ScriptError(const CCmdError& error) { replies.push_back(Reply{{}, error}); }

  std::vector<RecordedCommand> commands;
  std::deque<Reply> replies;
  std::function<Reply(const RecordedCommand&)> responder;
  bool answerLength = false;

 private:
  static RecordedCommand Record(const CCDB& cdb, Direction direction) {
    RecordedCommand command;
    command.cdb.assign(cdb.Data(), cdb.Data() + cdb.Size());
    command.direction = direction;
    return command;
  }

  Reply Take(const RecordedCommand& command) {
    commands.push_back(command);
    if (responder) {
      return responder(command);
    }
    if (replies.empty()) {
      return {};
    }
    Reply reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }

  static int Finish(const Reply& reply) {
    if (reply.error) {
      throw *reply.error;
    }
    return 0;
  }
};

// Sense data of a check condition: key, ASC, ASCQ, optional ILI and residue.
inline CCmdError SenseError(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq, bool ili = false,
                            std::uint32_t information = 0) {
  std::uint8_t sense[14] = {0x70};
  sense[2] = static_cast<std::uint8_t>(key | (ili ? 0x20 : 0));
  sense[3] = static_cast<std::uint8_t>(information >> 24);
  sense[4] = static_cast<std::uint8_t>(information >> 16);
  sense[5] = static_cast<std::uint8_t>(information >> 8);
  sense[6] = static_cast<std::uint8_t>(information);
  sense[12] = asc;
  sense[13] = ascq;
  return CCmdError(sense, sizeof sense);
}

}  // namespace linktest
