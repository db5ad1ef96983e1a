#pragma once

#include <QMap>
#include <QWidget>

class HoverButton;
class KeypadKey;
class QLineEdit;

// Page 6: a four-function calculator with parentheses. Keys build the expression, "=" evaluates
// it, and the result can be copied. The keyboard works as on a desktop calculator.
class CalculatorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopiedToastMs = 1000;
    static inline const QString kError = QStringLiteral("计算错误");

    explicit CalculatorPage(QWidget* parent = nullptr);

    QString expression() const { return m_expression; }
    QString result() const { return m_result; }
    QString evaluatedExpression() const { return m_evaluatedExpression; }

    // One key of the keypad, by its label.
    void _onPressed(const QString& key);
    void _calculateResult();
    void _copyResult();

    // The keypad's labels, row by row.
    static QList<QStringList> keypadRows();
    KeypadKey* key(const QString& label) const { return m_keys.value(label); }
    HoverButton* copyButton() const { return m_copy; }
    QLineEdit* expressionView() const { return m_expressionView; }
    QLineEdit* resultView() const { return m_resultView; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void applySkin();

    QString m_expression = QStringLiteral("0");
    QString m_result = QStringLiteral("0");
    QString m_evaluatedExpression;

    HoverButton* m_copy;
    QLineEdit* m_expressionView;
    QLineEdit* m_resultView;
    QMap<QString, KeypadKey*> m_keys;
};
