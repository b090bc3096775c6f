// SPDX-License-Identifier: MIT
#include "BatchMessages.h"

#include <cstdint>
#include <cstdio>
#include <regex>
#include <utility>
#include <vector>

#include "errors/VbError.h"

#ifndef QUARV_VERSION
#define QUARV_VERSION "0.0.0"
#endif

namespace quarv::batchtext {

std::string help() {
    return "Utilização: quarv-import [OPÇÕES] DEFINIÇÕES DADOS\n"
           "           quarv-import --check DEFINIÇÕES\n"
           "           quarv-import --scramble\n"
           "\n"
           "Lê o ficheiro DADOS como o descreve o ficheiro de definições (*.inf) e escreve\n"
           "os registos na saída padrão, em JSON Lines (por omissão) ou CSV. DADOS pode ser\n"
           "'-' (a entrada padrão), um pipe ou uma FIFO: os registos são escritos à medida\n"
           "que são lidos, com memória limitada, qualquer que seja o tamanho.\n"
           "\n"
           "Opções:\n"
           "  --start-line N     primeira linha a importar, número inteiro >= 1 (por omissão\n"
           "                     LineStart= das definições, senão 2)\n"
           "  --format F         jsonl (por omissão), csv, ou none (só lê e verifica)\n"
           "  --output FICHEIRO  escreve os registos em FICHEIRO ('-': a saída padrão)\n"
           "  --limit N          para depois de N registos (número inteiro >= 1)\n"
           "  --encoding NOME    codificação dos dados, qualquer nome que o iconv conheça\n"
           "                     (WINDOWS-1252, UTF-16LE, ISO-8859-15...); por omissão é\n"
           "                     detetada: UTF-8, Windows-1252 ou UTF-16\n"
           "  --quiet            sem barra de progresso nem resumo no fim\n"
           "  --check            descreve o ficheiro de definições e cada problema, com a\n"
           "                     linha e o que o corrige; não lê dados\n"
           "  --scramble         baralha uma linha da entrada padrão com a chave desta máquina\n"
           "  --version          mostra a versão\n"
           "  -h, --help         mostra esta ajuda\n"
           "\n"
           "Estado de saída:\n"
           "  0  os dados foram lidos até ao fim (ou até --limit); com --check: o assistente\n"
           "     lê as definições como estão escritas\n"
           "  1  uma mensagem terminou a leitura ou ocorreu um erro (os registos lidos antes\n"
           "     são escritos); com --check: há problemas\n"
           "  2  erro de utilização: opção desconhecida, valor inválido, ficheiro em falta,\n"
           "     --output igual a um dos ficheiros de entrada\n"
           "\n"
           "Exemplo:\n"
           "  gunzip -c clientes.csv.gz | quarv-import --format csv clientes.inf - > clientes.csv\n";
}

std::string version() { return std::string("quarv-import ") + QUARV_VERSION + "\n"; }

namespace {

// The Portuguese of the standard description of each error number.
const char* standardText(std::int32_t number) {
    switch (number) {
    case vberr::InvalidArgument: return "Argumento inválido";
    case vberr::Overflow: return "Número fora do intervalo permitido";
    case vberr::OutOfMemory: return "Memória insuficiente";
    case vberr::SubscriptOutOfRange: return "Índice fora do intervalo";
    case vberr::TypeMismatch: return "Valor que não é um número";
    case vberr::InternalError: return "Erro interno";
    case vberr::FileNotFound: return "Ficheiro não encontrado";
    case vberr::InputPastEnd: return "Leitura para além do fim do ficheiro";
    case vberr::PermissionDenied: return "Permissão negada";
    case vberr::PathFileAccess: return "Erro de acesso ao ficheiro";
    case vberr::PathNotFound: return "Caminho não encontrado";
    case vberr::BadFileFormat: return "Formato de ficheiro inválido";
    case vberr::FieldExists: return "Nome de campo repetido";
    default: return nullptr;
    }
}

// The details the reading adds to a description, English to Portuguese.
const std::vector<std::pair<std::regex, std::string>>& detailRules() {
    static const std::vector<std::pair<std::regex, std::string>> rules = [] {
        std::vector<std::pair<std::regex, std::string>> r;
        const auto add = [&](const char* pattern, const char* replacement) {
            r.emplace_back(std::regex(pattern), replacement);
        };
        add("^line (\\d+) of the definitions file", "linha $1 do ficheiro de definições");
        add("\\(a fixed-position definition holds at most (\\d+) fields\\)",
            "(uma definição de posições fixas tem no máximo $1 campos)");
        add("^the definitions file ends where the positions of the field '(.*)' are expected$",
            "o ficheiro de definições termina onde são esperadas as posições do campo '$1'");
        add("^the data file ends before the start line (\\d+)$", "o ficheiro de dados termina antes da linha inicial $1");
        add("^the start line '(.*)' is not a number$", "a linha inicial '$1' não é um número");
        add("^field (\\d+)( \\(.*\\))? runs from position (-?\\d+) to position (-?\\d+)$",
            "o campo $1$2 vai da posição $3 à posição $4");
        add("^field (\\d+)( \\(.*\\))?: a fixed-position definition holds at most (\\d+) fields$",
            "campo $1$2: uma definição de posições fixas tem no máximo $3 campos");
        add("^(.*) is a folder, not a file$", "$1 é uma pasta, não um ficheiro");
        add("^(.*) cannot be opened \\((.*)\\)$", "$1 não pode ser aberto ($2)");
        add("^(.*) could not be read \\((.*)\\)$", "$1 não pôde ser lido ($2)");
        add("^the data file is not valid UTF-8 at byte (\\d+), .*$",
            "o ficheiro de dados não é UTF-8 válido no byte $1 e o texto anterior já foi lido como UTF-8: "
            "indique a codificação com --encoding");
        add("^the data file holds a byte sequence that is not valid in its encoding at byte (\\d+)$",
            "o ficheiro de dados tem no byte $1 uma sequência inválida na sua codificação");
        add("^the encoding '(.*)' is not known$", "a codificação '$1' não é conhecida");
        add("^a line of the data file is longer than 256 MiB$", "uma linha do ficheiro de dados tem mais de 256 MiB");
        add("^no file was named$", "não foi indicado nenhum ficheiro");
        return r;
    }();
    return rules;
}

}  // namespace

std::string fromError(std::string_view description) {
    std::string detail(description);
    std::string head;
    for (std::int32_t number : {vberr::InvalidArgument, vberr::Overflow, vberr::OutOfMemory, vberr::SubscriptOutOfRange,
                                vberr::TypeMismatch, vberr::InternalError, vberr::FileNotFound, vberr::InputPastEnd,
                                vberr::PermissionDenied, vberr::PathFileAccess, vberr::PathNotFound,
                                vberr::BadFileFormat, vberr::FieldExists}) {
        const std::string english = standardDescription(number);
        if (description == english) return standardText(number);
        if (description.starts_with(english + ": ")) {
            head = standardText(number);
            detail = std::string(description.substr(english.size() + 2));
            break;
        }
    }
    for (const auto& [pattern, replacement] : detailRules()) {
        std::smatch m;
        if (std::regex_search(detail, m, pattern)) {
            detail = m.prefix().str() + m.format(replacement) + m.suffix().str();
        }
    }
    return head.empty() ? detail : head + ": " + detail;
}

std::string fromDialog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
            out += ' ';
        } else if (c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string needsValue(std::string_view option) { return "a opção " + std::string(option) + " precisa de um valor"; }
std::string unknownOption(std::string_view option) { return "opção desconhecida '" + std::string(option) + "'"; }
std::string unknownFormat(std::string_view value) {
    return "formato de saída desconhecido '" + std::string(value) + "' (valores válidos: jsonl, csv, none)";
}
std::string notAWholeNumber(std::string_view option, std::string_view value) {
    return std::string(option) + " precisa de um número inteiro maior ou igual a 1, não '" + std::string(value) + "'";
}
std::string outputIsAnInput(std::string_view output) {
    return "a saída '" + std::string(output) + "' é um dos ficheiros de entrada";
}
std::string cannotWrite(std::string_view output) { return "não é possível escrever '" + std::string(output) + "'"; }

std::string summary(unsigned long long records, unsigned long long bytes, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, "%llu %s, %llu bytes escritos, %.2f s", records,
                  records == 1 ? "registo" : "registos", bytes, seconds);
    return line;
}

}  // namespace quarv::batchtext
