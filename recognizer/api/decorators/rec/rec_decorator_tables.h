/*
 * Builds, at compile time, function tables whose entries forward a call to the inner recognizer.
 * Three variable templates each tie one kept inner interface pointer to a method, and the constant
 * tables list the resulting functions in interface order, closing with the offset of the matching
 * interface field in the decorator. A constructor then points the decorator at such tables through
 * useClass. The inner pointers must be filled in before a forwarded call is made.
 */
#pragma once
// Inside the recognizer's decorators: the pass-through tables that
// RecDecorator consists of and that RecErrorDecorator fills every method
// with that it does not check.
#include <cstddef>

#include "recognizer/api/decorators/api_decorator.h"
#include "recognizer/api/decorators/rec/rec_decorators.h"

namespace recdeco {

using D = RecDecorator;
using apideco::pass;

template <auto M>
inline constexpr auto rec = pass<&D::innerRec, M>;
// Uses passNested because DataSinkIface keeps its methods in an inner DataSinkMethods struct, next
// to the offset, while the other two interfaces hold theirs directly.
template <auto M>
inline constexpr auto sink = apideco::passNested<DataSinkIface, &D::innerSink, M>;
template <auto M>
inline constexpr auto notify = pass<&D::innerNotify, M>;

// Rec's method with a variable argument list is not passed on: it answers
// the object it is called on.
QxResult contextBlobV(void* object, uint32_t, uint32_t, void*, uint32_t*);

// Entries are matched to RecIface fields by position, so the reserved slots must stay in place.
// GetContextKind is written with pass itself because it takes the extra argument 0u, which rec
// does not accept.
inline constexpr RecIface kRecPass = {
    rec<&RecIface::GetResultEx>,      rec<&RecIface::SetContext>,        rec<&RecIface::ReleaseContext>,
    rec<&RecIface::SetStateBlock>,    rec<&RecIface::GetContext>,        rec<&RecIface::GetParams>,
    rec<&RecIface::SetParams>,        rec<&RecIface::Commit>,            rec<&RecIface::GetActiveParams>,
    rec<&RecIface::GetStateBlock>,    rec<&RecIface::SetActiveRules>,    rec<&RecIface::GetActiveRules>,
    rec<&RecIface::FreeRuleIds>,      rec<&RecIface::GetEngineResult>,   rec<&RecIface::FreeEngineResult>,
    rec<&RecIface::GetResult>,        pass<&D::innerRec, &RecIface::GetContextKind, 0u>,
    rec<&RecIface::Reserved17>,       rec<&RecIface::GetLanguageName>,   rec<&RecIface::GetContextBlob>,
    rec<&RecIface::FreeContextBlob>,  rec<&RecIface::GetContextBlobEx>,  rec<&RecIface::FreeContextBlobEx>,
    rec<&RecIface::Reserved23>,       contextBlobV,                      rec<&RecIface::SetNamedData>,
    offsetof(D, recIface)};

inline constexpr DataSinkIface kSinkPass = {
    {sink<&DataSinkMethods::Start>, sink<&DataSinkMethods::ProcessData>, sink<&DataSinkMethods::Stop>,
     sink<&DataSinkMethods::SetFrameOffset>, sink<&DataSinkMethods::SetTiming>, sink<&DataSinkMethods::AttachSource>,
     sink<&DataSinkMethods::DetachSource>, sink<&DataSinkMethods::Notify>, sink<&DataSinkMethods::GetFrameFormat>},
    offsetof(D, sinkIface)};

inline constexpr RecNotifyIface kNotifyPass = {
    notify<&RecNotifyIface::OnCtxActivateAllRules>,   notify<&RecNotifyIface::OnCtxDeactivateAllRules>,
    notify<&RecNotifyIface::OnGrmActivateAllRules>,   notify<&RecNotifyIface::OnGrmDeactivateAllRules>,
    notify<&RecNotifyIface::OnGrmActivateRules>,      notify<&RecNotifyIface::OnGrmDeactivateRules>,
    notify<&RecNotifyIface::OnCtxSetRuleStates>,      offsetof(D, notifyIface)};

void useClass(RecDecorator* d, const RecDecoratorClass* cls);

}  // namespace recdeco
