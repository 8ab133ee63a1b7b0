#pragma once

#include <string>
#include <string_view>

// Table definitions of the store ("name (columns...)"), to be put after
// "CREATE TABLE" or "CREATE TABLE IF NOT EXISTS".
namespace schema {
extern const char* const kCategories;
extern const char* const kItems;
extern const char* const kStockBatches;
extern const char* const kSales;
extern const char* const kSaleItems;
extern const char* const kSaleItemBatchLinks;
extern const char* const kSalePayments;
extern const char* const kSuppliers;
extern const char* const kStockAdjustments;
extern const char* const kCashiers;
extern const char* const kMembers;
extern const char* const kPreOrders;
extern const char* const kPreOrderItems;
extern const char* const kExpenses;
extern const char* const kPaymentMethods;
extern const char* const kStockRequests;
extern const char* const kStockRequestItems;
extern const char* const kAuditLogs;
extern const char* const kHardwareConfigs;
extern const char* const kSystemConfig;
extern const char* const kLabelTemplates;
extern const char* const kHardwareLogs;
extern const char* const kPendingCarts;
extern const char* const kConversions;
extern const char* const kConversionOutputs;
extern const char* const kMemberTransactions;
extern const char* const kInductionChannels;
extern const char* const kItemComponents;
extern const char* const kMpesaPrompts;

// "CREATE INDEX IF NOT EXISTS" of one of the store's own indexes, by name.
std::string createIndexStatement(std::string_view name);

// The production tables, made by ValueAdditionDbHelper::ensureTablesCreated.
extern const char* const kRecipes;
extern const char* const kRecipeInputs;
extern const char* const kValueAdditions;
extern const char* const kValueAdditionInputs;
extern const char* const kConversionTemplates;
extern const char* const kConversionTemplateOutputs;
}  // namespace schema
