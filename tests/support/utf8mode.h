// A fixture in UTF-8 mode: the C.UTF-8 character type for the wide-character
// classes and the editor's UTF-8 mode, both put back to the C locale after.
#pragma once
#include <gtest/gtest.h>

#include <clocale>

#include "text/utf8.h"

template <class Base>
class InUtf8 : public Base {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        Base::SetUp();
        utf8mode = TRUE;
    }
    void TearDown() override {
        utf8mode = FALSE;
        Base::TearDown();
        std::setlocale(LC_CTYPE, "C");
    }
};
