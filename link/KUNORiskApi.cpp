#include "KUNORiskApi.h"

KUNORiskApi* KUNORiskApi::m_ProcessApi = nullptr;

void KUNORiskApi::release()
{
    // Cleared first, so nothing can reach the object while it is destroyed.
    KUNORiskApi* api = m_ProcessApi;
    m_ProcessApi = nullptr;
    delete api;
}
