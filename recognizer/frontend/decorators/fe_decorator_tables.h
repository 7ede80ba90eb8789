/*
 * Builds constant interface tables whose methods do nothing but pass a call on to the decorated
 * object. Short templates bind one inner pointer of a decorator, so a table entry need name only
 * the method; the tables are then filled from them, each ending with the offset of the interface
 * field it serves. Error and log decorators call these entries once their own work is done, or
 * place them directly in their class records. The useClass overloads then point a constructed
 * decorator at its class's tables.
 */
#pragma once
// Inside the audio path's decorators: the pass-through interface tables that
// the plain decorators consist of and that their subclasses fill every
// method with that they do not check or log, and the construction step that
// points a decorator's interface fields at a class's tables.
#include <cstddef>

#include "recognizer/framework/decorator_forward.h"
#include "recognizer/frontend/decorators/fe_decorators.h"

namespace fedeco {

using AsD = AudioSourceDecorator;
using FxD = FxDecorator;
using JbD = JumpbackBufDecorator;

// Fixes the inner pointer and leaves the method open, so all audio entries reach the same inner
// interface.
template <auto M>
inline constexpr auto asAudio = ooc::forward<&AsD::innerAudio, M>;
template <auto M>
inline constexpr auto asData = ooc::forward<&AsD::innerData, M>;

// Entries are matched to the struct by position. Start and Break have the same type, so swapping
// them would still compile and send each call to the other method. Being inline, the table is one
// object shared by all source files that include it.
inline constexpr AudioSourceIface kAudioPass = {
    asAudio<&AudioSourceIface::Start>,         asAudio<&AudioSourceIface::Break>,
    asAudio<&AudioSourceIface::SupplyData>,    asAudio<&AudioSourceIface::NoMoreData>,
    asAudio<&AudioSourceIface::Advance>,       asAudio<&AudioSourceIface::IsStopped>,
    asAudio<&AudioSourceIface::GetFrameBytes>, asAudio<&AudioSourceIface::GetParams>,
    asAudio<&AudioSourceIface::SetParams>,     asAudio<&AudioSourceIface::Control>,
    offsetof(AsD, audioIface)};
// Goes through innerData rather than innerAudio: the source's two interfaces are kept as separate
// pointers, each with its own offset.
inline constexpr FxConnectIface kAsDataPass = {asData<&FxConnectIface::Connect>, asData<&FxConnectIface::Disconnect>,
                                               offsetof(AsD, dataIface)};

template <auto M>
inline constexpr auto fxFx = ooc::forward<&FxD::innerFx, M>;
template <auto M>
inline constexpr auto fxSink = ooc::forwardNested<DataSinkIface, &FxD::innerSink, M>;
// The jump-back and source interfaces have the same type, so only the bound pointer keeps their
// calls apart.
template <auto M>
inline constexpr auto fxJumpback = ooc::forward<&FxD::innerJumpback, M>;
template <auto M>
inline constexpr auto fxSource = ooc::forward<&FxD::innerSource, M>;

// The closing offset is the distance from the start of the decorator to fxIface, which lets a call
// through that interface find the decorator again.
inline constexpr FxIface kFxPass = {
    fxFx<&FxIface::RestoreState>,       fxFx<&FxIface::Reset>,
    fxFx<&FxIface::GetLevel>,           fxFx<&FxIface::GetNoiseLevel>,
    fxFx<&FxIface::GetSignalStatus>,    fxFx<&FxIface::GetLevelEventValue>,
    fxFx<&FxIface::SetLevelEstimate>,   fxFx<&FxIface::GetParams>,
    fxFx<&FxIface::SetParams>,          fxFx<&FxIface::SaveState>,
    fxFx<&FxIface::GetLanguageTag>,     offsetof(FxD, fxIface)};

// The nine frame-consumer methods through the kept pointer `Kept` of a
// table that starts with them.
template <class Iface, auto Kept>
inline constexpr DataSinkMethods kSinkMethodsPass = {
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::Start>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::ProcessData>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::Stop>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::SetFrameOffset>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::SetTiming>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::AttachSource>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::DetachSource>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::Notify>,
    ooc::forwardNested<Iface, Kept, &DataSinkMethods::GetFrameFormat>};

// The methods form a nested block inside DataSinkIface, so the offset stands after the block and
// not among its entries.
inline constexpr DataSinkIface kFxSinkPass = {kSinkMethodsPass<DataSinkIface, &FxD::innerSink>,
                                              offsetof(FxD, sinkIface)};
// This table and the next differ only in the inner pointer and the offset. Both must name the same
// interface, or a call would arrive at one and be forwarded to the other.
inline constexpr FxConnectIface kFxJumpbackPass = {fxJumpback<&FxConnectIface::Connect>,
                                                   fxJumpback<&FxConnectIface::Disconnect>,
                                                   offsetof(FxD, jumpbackIface)};
inline constexpr FxConnectIface kFxSourcePass = {fxSource<&FxConnectIface::Connect>,
                                                 fxSource<&FxConnectIface::Disconnect>, offsetof(FxD, sourceIface)};

// The jump-back buffer's three interfaces get one template each, in the same pattern as above.
template <auto M>
inline constexpr auto jbBuffer = ooc::forward<&JbD::innerBuffer, M>;
template <auto M>
inline constexpr auto jbData = ooc::forward<&JbD::innerData, M>;
template <auto M>
inline constexpr auto jbCtl = ooc::forward<&JbD::innerCtl, M>;

// Starts with the same block of consumer methods as the front end's sink table, here bound to
// innerBuffer, and adds the buffer's own two methods. This works because JumpbackBufIface begins
// with that block.
inline constexpr JumpbackBufIface kJbBufferPass = {kSinkMethodsPass<JumpbackBufIface, &JbD::innerBuffer>,
                                                   jbBuffer<&JumpbackBufIface::SetCapacity>,
                                                   jbBuffer<&JumpbackBufIface::JumpBack>,
                                                   offsetof(JbD, bufferIface)};
inline constexpr FxConnectIface kJbDataPass = {jbData<&FxConnectIface::Connect>, jbData<&FxConnectIface::Disconnect>,
                                               offsetof(JbD, dataIface)};
// Parameter access has its own inner pointer and offset, so it does not pass through the buffer
// interface.
inline constexpr JbCtlIface kJbCtlPass = {jbCtl<&JbCtlIface::GetParams>, jbCtl<&JbCtlIface::SetParams>,
                                          offsetof(JbD, ctlIface)};

// The interface fields of a decorator pointed at the tables of `cls`, and
// its class: what each subclass constructor does after its base's.
void useClass(AudioSourceDecorator* d, const AudioSourceDecoratorClass* cls);
// The overloads pair each decorator type with its class record, so a record of another type needs
// an explicit cast, as the log decorator's longer one does.
void useClass(FxDecorator* d, const FxDecoratorClass* cls);
void useClass(JumpbackBufDecorator* d, const JumpbackBufDecoratorClass* cls);

}  // namespace fedeco
