/*
 * Table-driven tests of each function in attachment_names.h. Every check streams its input after
 * the comparison, so a failure names the case that broke.
 */
#include "attachment_names.h"

#include <gtest/gtest.h>

namespace nuvra::files {
namespace {

TEST(RelativePath, AcceptsPlainComponentsOnly) {
  struct Case {
    const char* rel;
    std::optional<QStringList> parts;
  };
  const Case cases[] = {
      {"tasks/t1/foto.png", QStringList{"tasks", "t1", "foto.png"}},
      {"tasks\\t1\\foto.png", QStringList{"tasks", "t1", "foto.png"}},
      {"a/./b", QStringList{"a", "b"}},
      {"a//b/", QStringList{"a", "b"}},
      {"notas/n1/Relatório final.pdf", QStringList{"notas", "n1", "Relatório final.pdf"}},
      {"a/..b/c..", QStringList{"a", "..b", "c.."}},  // dots inside a name are a name
      {"", std::nullopt},
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"a/b/..", std::nullopt},
      {"\\x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"C:\\x", std::nullopt},
      {"c:x", std::nullopt},
      {"./x", std::nullopt},
      {".", std::nullopt},
      {"//", std::nullopt},
  };
  // Inputs are read with fromUtf8 so literals such as "Relatório" keep their accented letters.
  for (const Case& c : cases) EXPECT_EQ(relativeComponents(QString::fromUtf8(c.rel)), c.parts) << c.rel;
  // A NUL cannot live in the const char* table, because the string would end there, so this case
  // is built with QChar(0).
  EXPECT_EQ(relativeComponents(QString("a") + QChar(0) + "/../../x"), std::nullopt);
}

TEST(FileName, ForbiddenCharactersBecomeUnderscoresAndEmptyNamesArquivo) {
  // The control-character case marks the edges of the replaced range: 0x7f and 0x9f become "_"
  // while 0xa0 is kept. The CJK and emoji case shows that other characters outside ASCII pass
  // unchanged.
  const std::pair<QString, QString> cases[] = {
      {"Relatório: final?.pdf", "Relatório_ final_.pdf"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {QString("linha\nnova\tguia") + QChar(0x7f) + QChar(0x9f) + QChar(0xa0) + "fim",
       QString("linha_nova_guia__") + QChar(0xa0) + "fim"},
      {"  espaços.txt  ", "espaços.txt"},
      {"nome...", "nome"},
      {"nome. . .", "nome"},  // neither dots nor spaces stay at the end
      {"...", "arquivo"},
      {"   ", "arquivo"},
      {". . .", "arquivo"},
      {"", "arquivo"},
      {"日本語 ✓ 🙂.png", "日本語 ✓ 🙂.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanName(in), out) << in.toStdString();
  // 251 "a" plus ".png" is 255 characters; cleanName leaves it whole, so it does not cut a name to
  // a length limit.
  const QString long255 = QString(251, QChar('a')) + ".png";
  EXPECT_EQ(cleanName(long255), long255);
}

TEST(FileName, TakenNamesGetTheNextNumberBeforeTheExtension) {
  // "arquivo.tar.gz" shows that only the last dot starts the extension, so the number lands before
  // ".gz".
  const std::tuple<const char*, int, const char*> cases[] = {
      {"foto.png", 2, "foto (2).png"},
      {"foto.png", 3, "foto (3).png"},
      {".env", 2, ".env (2)"},
      {"LEIAME", 2, "LEIAME (2)"},
      {"arquivo.tar.gz", 12, "arquivo.tar (12).gz"},
  };
  for (const auto& [name, k, out] : cases) EXPECT_EQ(numberedName(name, k), out) << name;
}

TEST(FileName, ARenameKeepsTheExtensionInLowerCase) {
  // The typed name is cleaned before the extension is checked: "  a/b?  " becomes "a_b_" and "..."
  // becomes "arquivo", and each then gets ".pdf". When the current name has no extension, the
  // cleaned name is returned as it is.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Foto.PNG", "viagem", "viagem.png"},     {"Foto.PNG", "viagem.png", "viagem.png"},
      {"Foto.PNG", "viagem.PNG", "viagem.PNG"}, {"Foto.PNG", "viagem.jpg", "viagem.jpg.png"},
      {"LEIAME", "LEIA-ME", "LEIA-ME"},         {".env", "config", "config"},
      {"brief.pdf", "  a/b?  ", "a_b_.pdf"},    {"brief.pdf", "...", "arquivo.pdf"},
  };
  for (const auto& [current, typed, out] : cases) EXPECT_EQ(renamedName(current, typed), out) << typed;
}

TEST(SizeLimit, OneDecimalOfAGibibyte) {
  // kSizeLimit + 1 rounds to "1.0" at one decimal, while kSizeLimit * 3 / 2 is exactly 1.5 GiB.
  EXPECT_EQ(sizeLimitMessage(kSizeLimit + 1), "O arquivo tem 1.0 GB e o limite é 1 GB.");
  EXPECT_EQ(sizeLimitMessage(kSizeLimit * 3 / 2), "O arquivo tem 1.5 GB e o limite é 1 GB.");
}

TEST(Header, PercentDecodedUtf8AndAnythingOddIsEmpty) {
  // "100%" and "%4" lack two following characters and "50%zz" lacks hex digits, so each "%" passes
  // through. "%FF%FE" decodes to bytes that are not UTF-8, and each one becomes U+FFFD.
  const std::pair<QByteArray, QString> cases[] = {
      {"%C3%A1gua.txt", QString::fromUtf8("água.txt")},
      {"tasks%2Ft1", "tasks/t1"},
      {"100%", "100%"},
      {"50%zz.txt", "50%zz.txt"},
      {"%4", "%4"},
      {"a\tb", "a\tb"},
      {"linha\nquebrada", ""},
      {"caf\xc3\xa9", ""},                    // raw UTF-8 is not printable ASCII
      {"%FF%FE", QString(2, QChar(0xfffd))},  // invalid UTF-8 replaced
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decodeHeader(in), out) << in.toStdString();
}

}  // namespace
}  // namespace nuvra::files
