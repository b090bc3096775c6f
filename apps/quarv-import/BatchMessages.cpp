// SPDX-License-Identifier: MIT
#include "BatchMessages.h"

#include <cstdio>

#ifndef QUARV_VERSION
// Used only when the build defines no QUARV_VERSION, so version() then reports "quarv-import
// 0.0.0".
#define QUARV_VERSION "0.0.0"
#endif

namespace quarv::batchtext {

std::string help() {
    // One literal built from adjacent pieces. The exit statuses it lists are the values of
    // kExitOk, kExitFailed and kExitUsage declared beside runBatchImport.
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

// Ends with a line feed so that callers can write the result to standard output unchanged.
std::string version() { return std::string("quarv-import ") + QUARV_VERSION + "\n"; }

// Walks the text once and copies each byte except the two cases below, so the result is never
// longer than the input.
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

// These builders only put the option or value into a fixed Portuguese sentence; quoting and the
// final line feed are left to the caller.
std::string needsValue(std::string_view option) { return "a opção " + std::string(option) + " precisa de um valor"; }
std::string unknownOption(std::string_view option) { return "opção desconhecida '" + std::string(option) + "'"; }
std::string unknownFormat(std::string_view value) {
    return "formato de saída desconhecido '" + std::string(value) + "' (valores válidos: jsonl, csv, none)";
}
// Used for both --start-line and --limit, so the option name is passed in rather than fixed in the
// text.
std::string notAWholeNumber(std::string_view option, std::string_view value) {
    return std::string(option) + " precisa de um número inteiro maior ou igual a 1, não '" + std::string(value) + "'";
}
std::string outputIsAnInput(std::string_view output) {
    return "a saída '" + std::string(output) + "' é um dos ficheiros de entrada";
}
std::string cannotWrite(std::string_view output) { return "não é possível escrever '" + std::string(output) + "'"; }

// snprintf cuts anything past 159 characters. The noun agrees with the count: summary(1, 20, 0.5)
// gives "1 registo, 20 bytes escritos, 0.50 s", while 2 records give "registos".
std::string summary(unsigned long long records, unsigned long long bytes, double seconds) {
    char line[160];
    std::snprintf(line, sizeof line, "%llu %s, %llu bytes escritos, %.2f s", records,
                  records == 1 ? "registo" : "registos", bytes, seconds);
    return line;
}

}  // namespace quarv::batchtext
