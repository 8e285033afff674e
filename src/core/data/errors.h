#pragma once
#include <QString>
#include <stdexcept>

namespace qor {

// An operation of a client dataset failed; the text is shown to the user.
class DatasetError : public std::runtime_error {
public:
    explicit DatasetError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Text that cannot be converted to the field's type.
class ConversionError : public DatasetError {
public:
    using DatasetError::DatasetError;
    // Names the field by the label the user sees it under.
    static ConversionError notAValue(const QString &text, const QString &fieldLabel)
    {
        return ConversionError(QStringLiteral("'%1' není platná hodnota pole %2.").arg(text, fieldLabel));
    }
};

// A filter expression that cannot be compiled.
class FilterError : public DatasetError {
public:
    using DatasetError::DatasetError;
};

// The user chose to give up: the operation ends without a further message.
class AbortError : public DatasetError {
public:
    AbortError() : DatasetError(QStringLiteral("Operace byla přerušena.")) {}
};

} // namespace qor
