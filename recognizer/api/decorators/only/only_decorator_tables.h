/*
 * Builds, at compile time, interface tables whose entries hand a call on to the wrapped object.
 * For each decorator a small variable template fixes the field that keeps the inner interface, and
 * the table names one slot of that interface per entry, closing with the offset of the decorator's
 * own interface word. Decorators that also take frames get a second table from sinkPass, bound to
 * a second inner pointer. During construction, derive runs the base constructor first and then
 * lets useClass switch the object to the subclass's tables, so a subclass has to supply only a
 * class record.
 */
#pragma once
// Inside the decorators of the decorator-only interfaces: their
// pass-through tables, which the error-checking and log classes fill every
// method with that they do not replace, and the construction steps the
// subclasses share.
#include <cstddef>

#include "recognizer/api/decorators/api_decorator.h"
#include "recognizer/api/decorators/only/only_decorators.h"

namespace onlydeco {

using apideco::pass;

// The nine DataSink methods through the DataSink interface kept in `Kept`.
template <auto Kept>
constexpr DataSinkIface sinkPass(uintptr_t offset) {
  using I = DataSinkIface;
  // The nine methods form an aggregate of their own inside DataSinkIface, hence the inner braces,
  // with the offset outside them. Entries are matched by position, so they must keep the
  // declaration order of the slots.
  return {{apideco::passNested<I, Kept, &DataSinkMethods::Start>,
           apideco::passNested<I, Kept, &DataSinkMethods::ProcessData>,
           apideco::passNested<I, Kept, &DataSinkMethods::Stop>,
           apideco::passNested<I, Kept, &DataSinkMethods::SetFrameOffset>,
           apideco::passNested<I, Kept, &DataSinkMethods::SetTiming>,
           apideco::passNested<I, Kept, &DataSinkMethods::AttachSource>,
           apideco::passNested<I, Kept, &DataSinkMethods::DetachSource>,
           apideco::passNested<I, Kept, &DataSinkMethods::Notify>,
           apideco::passNested<I, Kept, &DataSinkMethods::GetFrameFormat>},
          offset};
}

// `M` names the slot to forward; the inner field is fixed here once, so a table entry cannot reach
// through the wrong pointer.
template <auto M>
inline constexpr auto semRes = pass<&SemResDecorator::innerSemRes, M>;
// The closing offset must be that of the interface word which gets pointed at this table. Being
// inline, the table is one object shared by all sources that include the header.
inline constexpr SemResIface kSemResPass = {semRes<&SemResIface::GetCount>, semRes<&SemResIface::GetSubCount>,
                                            semRes<&SemResIface::GetValues>, semRes<&SemResIface::GetTextValue>,
                                            offsetof(SemResDecorator, semResIface)};

template <auto M>
inline constexpr auto resEditor = pass<&ResEditorDecorator::innerResEditor, M>;
// Order matters more than the names here: swapping two entries whose signatures agree would still
// compile and would send calls to the wrong method.
inline constexpr ResEditorIface kResEditorPass = {
    resEditor<&ResEditorIface::Method1>, resEditor<&ResEditorIface::Method2>, resEditor<&ResEditorIface::Method3>,
    resEditor<&ResEditorIface::Method4>, offsetof(ResEditorDecorator, resEditorIface)};

template <auto M>
inline constexpr auto itn = pass<&ITNDecorator::innerItn, M>;
// SetParams and GetParams sit between Method4 and Method7, so they fill the fifth and sixth slots.
inline constexpr ItnIface kItnPass = {itn<&ItnIface::Method1>,   itn<&ItnIface::Method2>,   itn<&ItnIface::Method3>,
                                      itn<&ItnIface::Method4>,   itn<&ItnIface::SetParams>, itn<&ItnIface::GetParams>,
                                      itn<&ItnIface::Method7>,   offsetof(ITNDecorator, itnIface)};

template <auto M>
inline constexpr auto itnCmp = pass<&ITNCmpDecorator::innerItnCmp, M>;
// SetParams and SetParams2 are separate slots, first and fourth, and each forwards to its own
// counterpart.
inline constexpr ItnCmpIface kItnCmpPass = {
    itnCmp<&ItnCmpIface::SetParams>,  itnCmp<&ItnCmpIface::Method2>,   itnCmp<&ItnCmpIface::Method3>,
    itnCmp<&ItnCmpIface::SetParams2>, itnCmp<&ItnCmpIface::GetParams>, itnCmp<&ItnCmpIface::Method6>,
    offsetof(ITNCmpDecorator, itnCmpIface)};

template <auto M>
inline constexpr auto spa = pass<&SpaDecorator::innerSpa, M>;
// These entries go through innerSpa only; frame calls take the other table and innerSink.
inline constexpr SpaIface kSpaPass = {
    spa<&SpaIface::SetUp>,         spa<&SpaIface::TearDown>, spa<&SpaIface::SetStateBlock>,
    spa<&SpaIface::GetStateBlock>, spa<&SpaIface::TakeResult>, spa<&SpaIface::DiscardResult>,
    spa<&SpaIface::GetItem>,       spa<&SpaIface::ReleaseItem>, spa<&SpaIface::Query>,
    spa<&SpaIface::GetLanguageName>, offsetof(SpaDecorator, spaIface)};
// The kept pointer and the offset must come from the same decorator type, since they are all that
// tells one sink table from another.
inline constexpr DataSinkIface kSpaSinkPass = sinkPass<&SpaDecorator::innerSink>(offsetof(SpaDecorator, sinkIface));

template <auto M>
inline constexpr auto spell = pass<&SpellEngDecorator::innerSpellEng, M>;
// The spelling log decorator takes from here both the slots it leaves alone and the calls its own
// methods wrap. The offset holds for it too, because its SpellEngDecorator base is its first
// member.
inline constexpr SpellEngIface kSpellEngPass = {
    spell<&SpellEngIface::Begin>,        spell<&SpellEngIface::End>,         spell<&SpellEngIface::Query>,
    spell<&SpellEngIface::AddRecogResult>, spell<&SpellEngIface::AddLetters>, spell<&SpellEngIface::GetResult>,
    spell<&SpellEngIface::FreeResult>,   spell<&SpellEngIface::Reset>,       spell<&SpellEngIface::SetInitialLetterSeq>,
    spell<&SpellEngIface::GetParams>,    spell<&SpellEngIface::SetParams>,   spell<&SpellEngIface::SetLetterValues>,
    spell<&SpellEngIface::SetLetterValues2>, offsetof(SpellEngDecorator, spellEngIface)};

template <auto M>
inline constexpr auto tree = pass<&SpellTreeDecorator::innerSpellTree, M>;
// The plain and Ex forms of GetItem are forwarded separately, so the wrapped object still sees
// which one was called.
inline constexpr SpellTreeIface kSpellTreePass = {
    tree<&SpellTreeIface::GetItem>,      tree<&SpellTreeIface::GetItemEx>,        tree<&SpellTreeIface::ReleaseItem>,
    tree<&SpellTreeIface::SetArrays>,    tree<&SpellTreeIface::SetRecord>,        tree<&SpellTreeIface::GetOtherItem>,
    tree<&SpellTreeIface::ReleaseOtherItem>, tree<&SpellTreeIface::QueryItem>,    tree<&SpellTreeIface::SetElements>,
    tree<&SpellTreeIface::QueryValue>,   tree<&SpellTreeIface::Open>,             tree<&SpellTreeIface::Close>,
    offsetof(SpellTreeDecorator, spellTreeIface)};

template <auto M>
inline constexpr auto splitter = pass<&SplitterDecorator::innerSplitter, M>;
inline constexpr SplitterIface kSplitterPass = {
    splitter<&SplitterIface::SetUp>, splitter<&SplitterIface::TearDown>, splitter<&SplitterIface::GetCountA>,
    splitter<&SplitterIface::GetCountB>, offsetof(SplitterDecorator, splitterIface)};
inline constexpr DataSinkIface kSplitterSinkPass =
    sinkPass<&SplitterDecorator::innerSink>(offsetof(SplitterDecorator, sinkIface));

template <auto M>
inline constexpr auto usw = pass<&UswDecorator::innerUsw, M>;
// ResultElementsEx is the last slot, after GetLanguageName, not next to ResultElements.
inline constexpr UswIface kUswPass = {
    usw<&UswIface::GetParams>,      usw<&UswIface::SetParams>,    usw<&UswIface::SetStateBlock>,
    usw<&UswIface::GetStateBlock>,  usw<&UswIface::TakeResult>,   usw<&UswIface::DiscardResult>,
    usw<&UswIface::QueryResult>,    usw<&UswIface::SetRecord>,    usw<&UswIface::ResultElements>,
    usw<&UswIface::GetLanguageName>, usw<&UswIface::ResultElementsEx>, offsetof(UswDecorator, uswIface)};
inline constexpr DataSinkIface kUswSinkPass = sinkPass<&UswDecorator::innerSink>(offsetof(UswDecorator, sinkIface));

// The interface words of a decorator pointed at its class's tables.
void useClass(SemResDecorator* d, const SemResDecoratorClass* cls);
void useClass(ResEditorDecorator* d, const ResEditorDecoratorClass* cls);
void useClass(ITNDecorator* d, const ITNDecoratorClass* cls);
void useClass(ITNCmpDecorator* d, const ITNCmpDecoratorClass* cls);
// The error-checking and log classes of Spa have this same record type, so one overload serves
// them all.
void useClass(SpaDecorator* d, const SpaDecoratorClass* cls);
// AsrSpellEngLogDecoratorClass is a different type with one more table, so its constructor sets
// the words itself.
void useClass(SpellEngDecorator* d, const SpellEngDecoratorClass* cls);
void useClass(SpellTreeDecorator* d, const SpellTreeDecoratorClass* cls);
void useClass(SplitterDecorator* d, const SplitterDecoratorClass* cls);
void useClass(UswDecorator* d, const UswDecoratorClass* cls);

// A subclass's construction: its base's, then its own class.
template <class D, class Cls>
QxResult derive(void* object, void* inner, QxResult (*baseCon)(void*, void*), const Cls* cls) {
  // The base constructor runs first because the subclass's tables have to replace those of the
  // base. If it fails, its status is returned and useClass is not called.
  const QxResult r = baseCon(object, inner);
  if (r == 0) useClass(static_cast<D*>(object), cls);
  return r;
}

}  // namespace onlydeco
