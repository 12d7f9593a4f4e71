/*
 * Keeps the three name parts that address a parameter store and hands them back by reference. The
 * setters here change nothing but the string, so a store whose location follows the names must
 * override them, as tqWinRegParamStorage does.
 */
#include "services/params/param_storage.h"

namespace misc {

tqParamStorage::tqParamStorage(const tqstring& company, const tqstring& product, const tqstring& section)
    : companyName(company), productName(product), sectionName(section) {}

tqParamStorage::~tqParamStorage() = default;

void tqParamStorage::SetCompanyName(const tqstring& name) { companyName = name; }
const tqstring& tqParamStorage::GetCompanyName() const { return companyName; }
void tqParamStorage::SetProductName(const tqstring& name) { productName = name; }
const tqstring& tqParamStorage::GetProductName() const { return productName; }
void tqParamStorage::SetSectionName(const tqstring& name) { sectionName = name; }
const tqstring& tqParamStorage::GetSectionName() const { return sectionName; }

}  // namespace misc
