#pragma once
// Network minimisation. A network is read as an automaton whose symbols sit
// on its nodes, with a super-start state before every initial node and a
// super-final state after every final node; the reversed automaton is
// determinised by subset construction, the result determinised again in
// the forward direction, and each state of the last automaton becomes one
// node. The minimised network accepts exactly the label sequences of the
// input, with every node label shared as far as that allows.
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr QxResult kFsmNoMemory = qx::result(0x84a4200a);

}  // namespace grm

extern "C" {

// Replaces the node list (allocated on `heap`) and its count by the
// minimised network; nodes that are not kept are freed, the list array is
// resized in place (null when nothing is left). On failure the list is
// left partly rewritten (initial and final bits taken off) and the caller
// discards it.
QxResult GrmFsmMinimize(HeapHandle heap, GrmNode*** nodes, uint32_t* count);

}  // extern "C"
