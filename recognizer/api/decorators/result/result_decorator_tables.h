#pragma once
// Inside the result decorators: the pass-through tables over a kept inner
// interface, and the steps the subclasses share.
#include <cstddef>

#include "recognizer/api/decorators/api_decorator.h"
#include "recognizer/api/decorators/result/result_decorators.h"

namespace resdeco {

using apideco::pass;

// The four Result methods through the Result interface kept in `Kept`.
template <auto Kept>
constexpr ResultIface resultPass(uintptr_t offset) {
  return {pass<Kept, &ResultIface::GetNbrOfUtterances>, pass<Kept, &ResultIface::GetType>,
          pass<Kept, &ResultIface::GetInfo>, pass<Kept, &ResultIface::GetWords>, offset};
}

inline constexpr ResultIface kResultPass =
    resultPass<&ResultDecorator::innerResult>(offsetof(ResultDecorator, resultIface));

inline constexpr ResGrmIface kResGrmPass = {pass<&ResGrmDecorator::innerResGrm, &ResGrmIface::GetString>,
                                            pass<&ResGrmDecorator::innerResGrm, &ResGrmIface::GetTags>,
                                            offsetof(ResGrmDecorator, resGrmIface)};

inline constexpr ResBufIface kResBufPass = {pass<&ResBufDecorator::innerResBuf, &ResBufIface::GetWordValues>,
                                            offsetof(ResBufDecorator, resBufIface)};

void useClass(ResultDecorator* d, const ResultDecoratorClass* cls);
void useClass(ResGrmDecorator* d, const ResGrmDecoratorClass* cls);
void useClass(ResBufDecorator* d, const ResBufDecoratorClass* cls);

// The check of a string method (GetWords and the like): the utterance
// below the count (`badIndex` else), the size pointer and the buffer, the
// confidence pointer.
QxResult checkString(uint32_t utterance, uint32_t count, QxResult badIndex, const uint32_t* confidence,
                     const void* text, const uint32_t* size);

}  // namespace resdeco
