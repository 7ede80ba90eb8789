// The grapheme-to-phoneme classes of the CE 5 edition: BigG2P below
// AsrObject with the G2P interface at getter position 33, in this edition's
// order, and BrokeredG2P, the class over the loaded plug-in library.
#include "recognizer/lexicon/g2p/g2p.h"

extern "C" {

BigG2PClass BigG2P_Class;
BrokeredG2PClass BrokeredG2P_Class;

const ClassDescriptor* BigG2P_GetClass(void) { return &BigG2P_Class.asr.api.object; }
const ClassDescriptor* FacBigG2P_GetClass(void) { return &BrokeredG2P_Class.big.asr.api.object; }

static void BigG2P_InitClass(void* object) {
  BigG2PClass& c = BigG2P_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(BigG2P), "BigG2P", BigG2P_Term);
  c.asr.api.api.getters[ooc5::kG2pPosition - 1] = ooc5::fieldAt<offsetof(ApiG2P, g2pIface)>;
  c.asr.asr.base.IsKindOf = BigG2P_IsKindOf;
  G2pIface& t = c.own.g2p;
  ooc5::setOffset(t, offsetof(ApiG2P, g2pIface));
  t.GetResult = BigG2P_GetResult;
  t.ReleaseResult = BigG2P_ReleaseResult;
  t.GetResultCount = BigG2P_GetResultCount;
  t.GetResultLength = BigG2P_GetResultLength;
  t.Transcribe = BigG2P_Transcribe;
}

static void BrokeredG2P_InitClass(void* object) {
  ooc5::beginSetup(&BrokeredG2P_Class, sizeof BrokeredG2P_Class, object, sizeof(BigG2PClass), sizeof(FacBigG2P),
                   "BrokeredG2P", FacBigG2P_Term);
}

}  // extern "C"

void g2p::installBigClass(BigG2P* s) {
  ooc5::installClass(s, &BigG2P_Class, BigG2P_InitClass);
  s->api.asr.baseIface = &BigG2P_Class.asr.asr.base;
  s->api.g2pIface = &BigG2P_Class.own.g2p;
}

void g2p::installFacBigClass(FacBigG2P* s) {
  ooc5::installClass(s, &BrokeredG2P_Class, BrokeredG2P_InitClass);
  s->big.api.asr.baseIface = &BrokeredG2P_Class.big.asr.asr.base;
  s->big.api.g2pIface = &BrokeredG2P_Class.big.own.g2p;
}
