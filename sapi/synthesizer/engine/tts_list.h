#pragma once
// A singly linked list on the runtime heap, appended at its tail, and its
// iterator. Elements are copied in; the list frees them with its nodes.
#include <cstddef>
#include <new>
#include <utility>

#include "runtime/qx_heap.h"

namespace tts {

template <class T>
class CTtsList {
 public:
  struct Node {
    T element;
    Node* next;
  };

  explicit CTtsList(HeapHandle heap) : heap_(heap) {}
  CTtsList(const CTtsList& other) : heap_(other.heap_) {
    for (const Node* n = other.head_; n; n = n->next) Add(n->element);
  }
  CTtsList& operator=(const CTtsList&) = delete;
  virtual ~CTtsList() { Clear(); }

  // False when out of memory (the list is unchanged).
  bool Add(const T& element) {
    void* memory = heap_Alloc(heap_, sizeof(Node));
    if (!memory) return false;
    Node* node = new (memory) Node{element, nullptr};
    if (tail_) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
    return true;
  }
  size_t Count() const {
    size_t n = 0;
    for (const Node* node = head_; node; node = node->next) ++n;
    return n;
  }
  void Clear() {
    for (Node* node = head_; node;) {
      Node* next = node->next;
      node->~Node();
      heap_Free(heap_, node);
      node = next;
    }
    head_ = tail_ = nullptr;
  }
  const Node* head() const { return head_; }

 private:
  HeapHandle heap_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

template <class T>
class CCIterList {
 public:
  explicit CCIterList(const CTtsList<T>& list) : current_(list.head()), next_(current_ ? current_->next : nullptr) {}
  const T* Current() const { return current_ ? &current_->element : nullptr; }
  void Next() {
    current_ = next_;
    next_ = current_ ? current_->next : nullptr;
  }

 private:
  const typename CTtsList<T>::Node* current_;
  const typename CTtsList<T>::Node* next_;
};

}  // namespace tts
