// tpm2-tss (ESAPI, marshalling, TCTI loader, return-code texts), opened on the first use of the
// TPM store (see LazyLibrary). Elsewhere it is linked.

#ifdef UPDATER_LAZY_LIBRARIES

#include "Updater.Core/Cryptography/OpenSslExit.h"
#include "Updater.Core/Platform/LazyLibrary.h"

// The stand-ins stay inside the program: a linked library that calls the real function keeps
// calling it directly.
#pragma GCC visibility push(hidden)
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>

namespace {

using Updater::Core::Platform::LazyLibrary;

// ESAPI's cryptography is OpenSSL: set up without its exit handler first (see OpenSslExit).
LazyLibrary esys("libtss2-esys.so.0", [](void*) { Updater::Core::Cryptography::OpenSslExit::SkipCleanup(); });
LazyLibrary mu("libtss2-mu.so.0");
LazyLibrary rc("libtss2-rc.so.0");
LazyLibrary tctildr("libtss2-tctildr.so.0");

} // namespace

extern "C" {

TSS2_RC Esys_Initialize(ESYS_CONTEXT** context, TSS2_TCTI_CONTEXT* tcti, TSS2_ABI_VERSION* abiVersion)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Initialize);
    return imported(context, tcti, abiVersion);
}

void Esys_Finalize(ESYS_CONTEXT** context)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Finalize);
    imported(context);
}

void Esys_Free(void* pointer)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Free);
    imported(pointer);
}

TSS2_RC Esys_CreatePrimary(ESYS_CONTEXT* context, ESYS_TR primaryHandle, ESYS_TR shandle1, ESYS_TR shandle2,
                           ESYS_TR shandle3, const TPM2B_SENSITIVE_CREATE* inSensitive, const TPM2B_PUBLIC* inPublic,
                           const TPM2B_DATA* outsideInfo, const TPML_PCR_SELECTION* creationPcr, ESYS_TR* objectHandle,
                           TPM2B_PUBLIC** outPublic, TPM2B_CREATION_DATA** creationData, TPM2B_DIGEST** creationHash,
                           TPMT_TK_CREATION** creationTicket)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_CreatePrimary);
    return imported(context, primaryHandle, shandle1, shandle2, shandle3, inSensitive, inPublic, outsideInfo, creationPcr,
                    objectHandle, outPublic, creationData, creationHash, creationTicket);
}

TSS2_RC Esys_Create(ESYS_CONTEXT* context, ESYS_TR parentHandle, ESYS_TR shandle1, ESYS_TR shandle2, ESYS_TR shandle3,
                    const TPM2B_SENSITIVE_CREATE* inSensitive, const TPM2B_PUBLIC* inPublic, const TPM2B_DATA* outsideInfo,
                    const TPML_PCR_SELECTION* creationPcr, TPM2B_PRIVATE** outPrivate, TPM2B_PUBLIC** outPublic,
                    TPM2B_CREATION_DATA** creationData, TPM2B_DIGEST** creationHash, TPMT_TK_CREATION** creationTicket)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Create);
    return imported(context, parentHandle, shandle1, shandle2, shandle3, inSensitive, inPublic, outsideInfo, creationPcr,
                    outPrivate, outPublic, creationData, creationHash, creationTicket);
}

TSS2_RC Esys_Load(ESYS_CONTEXT* context, ESYS_TR parentHandle, ESYS_TR shandle1, ESYS_TR shandle2, ESYS_TR shandle3,
                  const TPM2B_PRIVATE* inPrivate, const TPM2B_PUBLIC* inPublic, ESYS_TR* objectHandle)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Load);
    return imported(context, parentHandle, shandle1, shandle2, shandle3, inPrivate, inPublic, objectHandle);
}

TSS2_RC Esys_Unseal(ESYS_CONTEXT* context, ESYS_TR itemHandle, ESYS_TR shandle1, ESYS_TR shandle2, ESYS_TR shandle3,
                    TPM2B_SENSITIVE_DATA** outData)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_Unseal);
    return imported(context, itemHandle, shandle1, shandle2, shandle3, outData);
}

TSS2_RC Esys_FlushContext(ESYS_CONTEXT* context, ESYS_TR flushHandle)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_FlushContext);
    return imported(context, flushHandle);
}

TSS2_RC Esys_TR_SetAuth(ESYS_CONTEXT* context, ESYS_TR handle, TPM2B_AUTH const* authValue)
{
    UPDATER_LAZY_FUNCTION(esys, Esys_TR_SetAuth);
    return imported(context, handle, authValue);
}

TSS2_RC Tss2_MU_TPM2B_PRIVATE_Marshal(TPM2B_PRIVATE const* source, uint8_t buffer[], size_t bufferSize, size_t* offset)
{
    UPDATER_LAZY_FUNCTION(mu, Tss2_MU_TPM2B_PRIVATE_Marshal);
    return imported(source, buffer, bufferSize, offset);
}

TSS2_RC Tss2_MU_TPM2B_PRIVATE_Unmarshal(uint8_t const buffer[], size_t bufferSize, size_t* offset, TPM2B_PRIVATE* target)
{
    UPDATER_LAZY_FUNCTION(mu, Tss2_MU_TPM2B_PRIVATE_Unmarshal);
    return imported(buffer, bufferSize, offset, target);
}

TSS2_RC Tss2_MU_TPM2B_PUBLIC_Marshal(TPM2B_PUBLIC const* source, uint8_t buffer[], size_t bufferSize, size_t* offset)
{
    UPDATER_LAZY_FUNCTION(mu, Tss2_MU_TPM2B_PUBLIC_Marshal);
    return imported(source, buffer, bufferSize, offset);
}

TSS2_RC Tss2_MU_TPM2B_PUBLIC_Unmarshal(uint8_t const buffer[], size_t bufferSize, size_t* offset, TPM2B_PUBLIC* target)
{
    UPDATER_LAZY_FUNCTION(mu, Tss2_MU_TPM2B_PUBLIC_Unmarshal);
    return imported(buffer, bufferSize, offset, target);
}

const char* Tss2_RC_Decode(TSS2_RC code)
{
    UPDATER_LAZY_FUNCTION(rc, Tss2_RC_Decode);
    return imported(code);
}

TSS2_RC Tss2_TctiLdr_Initialize(const char* nameConf, TSS2_TCTI_CONTEXT** context)
{
    UPDATER_LAZY_FUNCTION(tctildr, Tss2_TctiLdr_Initialize);
    return imported(nameConf, context);
}

void Tss2_TctiLdr_Finalize(TSS2_TCTI_CONTEXT** context)
{
    UPDATER_LAZY_FUNCTION(tctildr, Tss2_TctiLdr_Finalize);
    imported(context);
}

} // extern "C"

#pragma GCC visibility pop

#endif
