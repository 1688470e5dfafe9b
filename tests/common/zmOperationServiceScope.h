#pragma once
// The program's operation service for the life of the object: renames and
// file operations of the code under test run for real. The service
// registered before comes back afterwards.
#include "Utils/uOperationService.h"
#include "fileops/uFileOperationService.h"

namespace ZMTest {

class TOperationServiceScope
{
public:
    TOperationServiceScope() { InstallOperationService(); }
    ~TOperationServiceScope() { SetOperationService(FPrevious); }
    TOperationServiceScope(const TOperationServiceScope &) = delete;
    TOperationServiceScope &operator=(const TOperationServiceScope &) = delete;

private:
    TZMOperationService *FPrevious = OperationService();
};

} // namespace ZMTest
