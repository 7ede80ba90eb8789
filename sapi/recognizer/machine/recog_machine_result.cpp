// SapiRecogMachine::OnResult: a result the recognizer wrapper fetched. The
// phrases a result becomes are built with the result phrases; until then
// the machine takes a result as none, and nothing waits to be sent.
#include "sapi/recognizer/machine/recog_machine.h"

HRESULT SapiRecogMachine::OnResult(CResult&) { return S_OK; }
