#pragma once
// A language data description that carries every table langdata_Open
// checks: the seed of the corruption tests and of the fuzz corpus.
#include "tests/recognizer/langdata/unit_tables.h"
#include "tools/fixtures/langdata_writer.h"

namespace ldtest {

inline fixtures::LangDataDesc fullDesc() {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU full");
  d.rate = {16000, 160};
  d.frontEndOption = 1;
  d.garbageSwitch = 0;
  d.scorerScale = {{134, 0}};
  d.units = unitTables();
  fixtures::Acoustic a;
  a.featureLength = 2;
  a.modelKind = 2;
  a.groups = {{0, 1}, {2}};
  a.entries = {{0}, {1}, {0, 1}};
  a.entryFlags = {4, 5, 6};
  a.mixtures = {{{1, {10, 20}}, {2, {30, 40}}}, {{3, {50, 60}}}, {{4, {70, 80}}}};
  a.fullMixtureStates = {1};
  d.acoustic = a;
  d.phonemeNames = {"a", "w_x", "w_y"};
  d.nearest = {{{0, {1, 2}}}, {{1, {3, 4}}, {0, {5, 6}}}};
  fixtures::Warp w;
  w.defaultClass = 1;
  w.indexOffset = 2;
  w.dimension = 2;
  w.fine = {{1, 2}, {3, 4}};
  w.centroids = {{5, 6}};
  w.members = {{0, 1}};
  w.groups = {{1, {{2, {1, 2, 3}}}}};
  d.warp = w;
  d.chunks.push_back({0x400, {1, 0, 0, 0, 9, 0, 0, 0, 7, 0}, {}});
  d.chunks.push_back({0x300, {1, 0, 2, 0, 0, 0, 0, 0, 5, 0, 6, 0}, {}});
  return d;
}

}  // namespace ldtest
