#pragma once
// Our own market-data interface in the shape the desktop program expects of
// the CTP market-data library: the API object, its callback interface and the
// records they pass. Which implementation CreateFtdcMdApi returns is chosen by
// the maker installed with setCtpMdApiMaker (CtpMdApiMaker.h).

#include "MyCTPRecords.h"

using MyCTP::CThostFtdcDepthMarketDataField;
using MyCTP::CThostFtdcInstrumentField;
using MyCTP::CThostFtdcInstrumentStatusField;
using MyCTP::CThostFtdcReqUserLoginField;
using MyCTP::CThostFtdcRspInfoField;
using MyCTP::CThostFtdcRspUserLoginField;
using MyCTP::CThostFtdcSpecificInstrumentField;

// Callbacks, called on the implementation's own threads. Every record passed
// is valid only during the call. The bodies do nothing, so a sink overrides
// only what it needs.
class CThostFtdcMdSpi
{
public:
    virtual void OnFrontConnected() {}
    virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
    virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
    virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo,
                                int nRequestID, bool bIsLast)
    {
        (void)pRspUserLogin, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast)
    {
        (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast)
    {
        (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                      CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast)
    {
        (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
    }
    virtual void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData)
    {
        (void)pDepthMarketData;
    }

protected:
    // The API never deletes its callback object.
    ~CThostFtdcMdSpi() = default;
};

// The market-data API object. Requests return 0 when sent.
class CThostFtdcMdApi
{
public:
    static CThostFtdcMdApi* CreateFtdcMdApi(const char* pszFlowPath = "", const bool bIsUsingUdp = false,
                                             const bool bIsMulticast = false);

    // Stops the object's threads and deletes it; no callback comes afterwards.
    virtual void Release() = 0;
    // Starts connecting to the registered front.
    virtual void Init() = 0;
    // Waits until the object is released.
    virtual int Join() = 0;
    // The address is copied ("tcp://host:port").
    virtual void RegisterFront(char* pszFrontAddress) = 0;
    virtual void RegisterSpi(CThostFtdcMdSpi* pSpi) = 0;
    virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
    // The ids are copied; the front answers each through OnRspSubMarketData.
    virtual int SubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
    virtual int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;

protected:
    virtual ~CThostFtdcMdApi() = default;
};
