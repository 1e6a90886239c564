// The worker's side of the headers: requests sent, and replies read with their messages.
#include "cryptsvc/f_Request/request_thread.h"

namespace cryptsvc {

bool TRequestThread::SendHeader(const std::string& code, u8 flags, const std::string& extra, i64 length,
                                const std::string& name) {
  return SendString(Socket, wire::BuildRequestHeader(code, flags, extra, length, name,
                                                     Request->Token ? Request->Token : ""));
}

bool TRequestThread::SendCommand(const std::string& code, u8 flags, const std::string& payload) {
  return SendHeader(code, flags, "", static_cast<i64>(payload.size()), "") && SendString(Socket, payload);
}

TRequestThread::Reply TRequestThread::ReadReplyHeader() {
  std::string header;
  if (RecvString(Socket, &header, wire::kReplyHeaderSize, limits_.reply) <
      static_cast<i32>(wire::kReplyHeaderSize))
    return Reply::kNone;
  std::optional<wire::ReplyHeader> read = wire::read_reply_header(header);
  if (!read) return Reply::kMalformed;
  ReplyCode = read->code;
  ReplyFlags = read->flags;
  ReplyName = std::move(read->name);
  ReplyToken = std::move(read->token);
  ReplyLength = read->length;
  return Reply::kReceived;
}

i32 TRequestThread::FinalReply() {
  const Reply reply = ReadReplyHeader();
  if (reply != Reply::kReceived) return reply_failure(reply);
  ReadReplyMessage();
  return ReplyCode;
}

i32 TRequestThread::reply_failure(Reply reply) {
  return reply == Reply::kNone ? ERR_RECEIVE : ERR_CONNECTION_BROKEN;
}

void TRequestThread::ReadReplyMessage() {
  if (ReplyLength < 1) return;
  std::string text;
  RecvString(Socket, &text, ReplyLength, limits_.reply);
  SetMessage(text);
}

}  // namespace cryptsvc
