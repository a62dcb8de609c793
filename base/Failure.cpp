/*
 * Turns whatever exception is being handled into a numeric code and a text, rethrowing it so each
 * catch can test its type.
 */
#include "base/Failure.h"

#include <exception>
#include <system_error>

namespace qrvn {

void DescribeCurrentException(int64_t& code, std::string& description) {
    code = 0;
    description.clear();
    std::exception_ptr ep = std::current_exception();
    // Outside any handler there is nothing to rethrow: code 0, empty text.
    if (!ep) return;
    try {
        std::rethrow_exception(ep);
    } catch (const Failure& f) {
        code = f.Code();
        description = f.what();
    } catch (const std::system_error& e) {
        code = e.code().value();
        description = e.what();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = "Unknown failure";
    }
}

}  // namespace qrvn
