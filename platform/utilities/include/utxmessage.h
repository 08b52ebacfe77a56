// The process-wide list of pending messages, into which the framework and the libraries post their
// errors and warnings, and the message parent that groups the messages of a piece of work.
//
// The list owns its messages; a message owns its children. A separator is a message without text
// that a UTxResultMessageParent puts on the list while it lives: the messages after it in the same
// list are the parent's. Pointers handed out stay valid until the message is deleted
// (DeletePending, AbortMessages). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utxresult.h"

class UTxMessage {
 public:
  using List = std::vector<UTxMessage*>;

  ~UTxMessage();
  UTxMessage(const UTxMessage&) = delete;
  UTxMessage& operator=(const UTxMessage&) = delete;

  // The top-level list, oldest first.
  static const List& GetPending();
  // Deletes every pending message with its children; separators of live parents go too.
  static void DeletePending();
  // Flags every top-level message pending now (separators excepted). Flagged messages stay
  // readable until DeleteMarkedPending, which the framework calls as a top-level request starts.
  static void MarkPendingForDelete();
  // Deletes the flagged top-level messages with their children; the others stay in their order.
  static void DeleteMarkedPending();
  bool IsMarkedForDelete() const { return m_markedForDelete; }
  // Appends a message at top level; it becomes the current message.
  static UTxMessage* Construct(const std::wstring& text, const UTxResult& result);
  // The message Construct made last, while it exists; else null.
  static UTxMessage* GetCurrentMessage();

  bool IsSeparator() const { return m_separator; }
  const UTxResult& GetResult() const { return m_result; }
  // withParameter: "%1" in the text replaced by the result's parameter when it has one.
  std::wstring GetString(bool withParameter) const;
  // Null when the message has no children.
  const List* GetChildren() const { return m_children && !m_children->empty() ? m_children.get() : nullptr; }

 private:
  friend class UTxResultMessageParent;
  friend class UTxMessageTree;
  UTxMessage(std::wstring text, UTxResult result, bool separator);

  std::wstring m_text;
  UTxResult m_result;
  bool m_separator;
  bool m_markedForDelete = false;
  uint64_t m_serial;
  std::unique_ptr<List> m_children;
};

// Gathers the messages posted while it lives. Its constructor puts its own separator at the end of
// the top-level list; the messages after that separator (in whatever list the separator has come
// to be, for nested parents) are its messages. Each parent tracks its own separator.
class UTxResultMessageParent {
 public:
  UTxResultMessageParent();
  // Removes the separator only: the messages stay where they are.
  ~UTxResultMessageParent();
  UTxResultMessageParent(const UTxResultMessageParent&) = delete;
  UTxResultMessageParent& operator=(const UTxResultMessageParent&) = delete;

  // Whether one of its messages has exactly this severity (3 errors, 2 warnings); deep also looks
  // at their children. False once the separator is gone.
  bool HasPending(uint32_t severity, bool deep) const;
  // The last of its messages whose result equals summary becomes the parent of all the others
  // (in their order) and takes the separator's place. False, and nothing changes, when none has
  // that result or the separator is gone.
  bool AdoptMessages(const UTxResult& summary);
  // Deletes its messages and the separator.
  void AbortMessages();

 private:
  uint64_t m_separator;
};
