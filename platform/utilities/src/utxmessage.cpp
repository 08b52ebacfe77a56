/*
 * Keeps a process-wide list of pending messages and lets a scope gather those raised since it
 * began. Construct appends a message to the list and makes it current, while a
 * UTxResultMessageParent puts a separator in the same list and remembers its serial. What follows
 * that separator in its list belongs to the scope, which can query it, hang it under a summary
 * message as children, or delete it. Adopting moves messages, inner separators included, into a
 * child list, so separators are looked up through the whole tree. Nothing here locks, so callers
 * must serialise their calls.
 */
#include "utxmessage.h"

#include <utility>

namespace {

struct Pending {
  UTxMessage::List top;
  UTxMessage* current = nullptr;
  uint64_t nextSerial = 1;
  ~Pending() {
    // Each delete below runs ~UTxMessage, which comes back to State(), so current is cleared and
    // top emptied before the first one.
    current = nullptr;
    UTxMessage::List doomed;
    doomed.swap(top);
    for (UTxMessage* m : doomed) delete m;
  }
};

Pending& State() {
  static Pending pending;
  return pending;
}

}  // namespace

// Lookup by serial rather than by pointer: a separator deleted by DeletePending must not be
// mistaken for a new message that reused its address.
class UTxMessageTree {
 public:
  // Where a message is: the list holding it and its index there.
  struct Place {
    UTxMessage::List* list = nullptr;
    size_t index = 0;
  };

  static uint64_t SerialOf(const UTxMessage* m);
  static UTxMessage::List* ChildrenOf(UTxMessage* m);
  static UTxMessage::List& OwnChildren(UTxMessage* m);

  // Searches depth first, because an outer scope may already have moved this separator into a
  // child list. The Place found holds good only until that list changes.
  static bool Find(UTxMessage::List& list, uint64_t serial, Place* place) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (SerialOf(list[i]) == serial) {
        *place = {&list, i};
        return true;
      }
      UTxMessage::List* children = ChildrenOf(list[i]);
      if (children && Find(*children, serial, place)) return true;
    }
    return false;
  }
};

using Place = UTxMessageTree::Place;

UTxMessage::UTxMessage(std::wstring text, UTxResult result, bool separator)
    : m_text(std::move(text)), m_result(std::move(result)), m_separator(separator), m_serial(State().nextSerial++) {}

// Deletes the children recursively but does not unlink the message from the list holding it, so
// callers take it out first.
UTxMessage::~UTxMessage() {
  if (State().current == this) State().current = nullptr;
  if (m_children)
    for (UTxMessage* child : *m_children) delete child;
}

uint64_t UTxMessageTree::SerialOf(const UTxMessage* m) { return m->m_serial; }
UTxMessage::List* UTxMessageTree::ChildrenOf(UTxMessage* m) { return m->m_children.get(); }
UTxMessage::List& UTxMessageTree::OwnChildren(UTxMessage* m) {
  if (!m->m_children) m->m_children = std::make_unique<UTxMessage::List>();
  return *m->m_children;
}

const UTxMessage::List& UTxMessage::GetPending() { return State().top; }

void UTxMessage::DeletePending() {
  UTxMessage::List doomed;
  doomed.swap(State().top);
  for (UTxMessage* m : doomed) delete m;
  State().current = nullptr;
}

void UTxMessage::MarkPendingForDelete() {
  for (UTxMessage* m : State().top)
    if (!m->m_separator) m->m_markedForDelete = true;
}

void UTxMessage::DeleteMarkedPending() {
  UTxMessage::List kept;
  UTxMessage::List doomed;
  // Marks are read on top-level messages only, and a child goes with its parent. Kept messages
  // stay in order, which matters because a scope is defined by position after its separator.
  for (UTxMessage* m : State().top) (m->m_markedForDelete ? doomed : kept).push_back(m);
  State().top.swap(kept);
  for (UTxMessage* m : doomed) delete m;  // the destructor clears the current message if it goes
}

UTxMessage* UTxMessage::Construct(const std::wstring& text, const UTxResult& result) {
  // The unique_ptr owns the message until push_back has succeeded. After that the pending list
  // owns it, and the caller must not delete the returned pointer.
  auto message = std::unique_ptr<UTxMessage>(new UTxMessage(text, result, false));
  State().top.push_back(message.get());
  State().current = message.release();
  return State().current;
}

UTxMessage* UTxMessage::GetCurrentMessage() { return State().current; }

std::wstring UTxMessage::GetString(bool withParameter) const {
  const std::wstring& parameter = m_result.Parameter();
  if (!withParameter || parameter.empty()) return m_text;
  std::wstring out;
  // Builds the text in one pass, so a "%1" inside the parameter itself is not expanded again.
  // "Open %1" with "a.zpf" gives "Open a.zpf", and "%10" gives the parameter followed by "0".
  for (size_t i = 0; i < m_text.size(); ++i) {
    if (m_text[i] == L'%' && i + 1 < m_text.size() && m_text[i + 1] == L'1') {
      out += parameter;
      ++i;
    } else {
      out += m_text[i];
    }
  }
  return out;
}

UTxResultMessageParent::UTxResultMessageParent() {
  auto separator = std::unique_ptr<UTxMessage>(new UTxMessage(std::wstring(), UTxResult(), true));
  m_separator = UTxMessageTree::SerialOf(separator.get());
  State().top.push_back(separator.release());
}

UTxResultMessageParent::~UTxResultMessageParent() {
  Place place;
  if (!UTxMessageTree::Find(State().top, m_separator, &place)) return;
  UTxMessage* separator = (*place.list)[place.index];
  place.list->erase(place.list->begin() + static_cast<std::ptrdiff_t>(place.index));
  delete separator;
}

namespace {

bool AnyOfSeverity(const UTxMessage::List& list, size_t from, uint32_t severity, bool deep) {
  for (size_t i = from; i < list.size(); ++i) {
    const UTxMessage* m = list[i];
    if (!m->IsSeparator() && m->GetResult().GetSeverity() == severity) return true;
    if (deep && m->GetChildren() && AnyOfSeverity(*m->GetChildren(), 0, severity, true)) return true;
  }
  return false;
}

}  // namespace

bool UTxResultMessageParent::HasPending(uint32_t severity, bool deep) const {
  Place place;
  if (!UTxMessageTree::Find(State().top, m_separator, &place)) return false;
  return AnyOfSeverity(*place.list, place.index + 1, severity, deep);
}

bool UTxResultMessageParent::AdoptMessages(const UTxResult& summary) {
  Place place;
  if (!UTxMessageTree::Find(State().top, m_separator, &place)) return false;
  UTxMessage::List& list = *place.list;
  size_t summaryIndex = list.size();
  // Walks backwards so the latest match becomes the summary. With 5 entries and the separator at
  // 1, i takes 4, 3 and 2.
  for (size_t i = list.size(); i-- > place.index + 1;) {
    if (!list[i]->IsSeparator() && list[i]->GetResult() == summary) {
      summaryIndex = i;
      break;
    }
  }
  if (summaryIndex == list.size()) return false;

  UTxMessage* parent = list[summaryIndex];
  UTxMessage* separator = list[place.index];
  UTxMessage::List& children = UTxMessageTree::OwnChildren(parent);
  // The 2 stands for the separator and the summary: 5 entries with the separator at 1 leave 5 - 1
  // - 2 = 2 to move. Reserving first keeps a failed allocation from leaving messages in both
  // lists.
  children.reserve(children.size() + list.size() - place.index - 2);
  for (size_t i = place.index + 1; i < list.size(); ++i)
    if (i != summaryIndex) children.push_back(list[i]);
  list.resize(place.index);
  list.push_back(parent);
  // With its separator gone the scope is spent: later calls find no place, and the destructor does
  // nothing.
  delete separator;
  return true;
}

void UTxResultMessageParent::AbortMessages() {
  Place place;
  if (!UTxMessageTree::Find(State().top, m_separator, &place)) return;
  UTxMessage::List& list = *place.list;
  // Takes the separator along with the messages, and unlinks them all before the first destructor
  // runs.
  UTxMessage::List doomed(list.begin() + static_cast<std::ptrdiff_t>(place.index), list.end());
  list.resize(place.index);
  for (UTxMessage* m : doomed) delete m;
}
