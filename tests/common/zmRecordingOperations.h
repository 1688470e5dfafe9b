#pragma once
// Stands in for the operation service while it lives: every request is
// recorded into a list instead of run, and answered with Accept.
#include "Utils/uOperationService.h"

#include <QList>

class TRecordingOperations : public TZMOperationService
{
public:
    explicit TRecordingOperations(QList<TZMOperationRequest> &into) : FInto(into) { SetOperationService(this); }
    ~TRecordingOperations() override
    {
        if (OperationService() == this)
            SetOperationService(nullptr);
    }
    bool StartOperation(const TZMOperationRequest &request) override
    {
        FInto << request;
        return Accept;
    }
    bool Accept = true;

private:
    QList<TZMOperationRequest> &FInto;
};
