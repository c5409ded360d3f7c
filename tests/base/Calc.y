// Lines of integer expressions ended by ';'; a line with an error is skipped.
%class CalcParser
%{
#include "tests/base/TestLanguages.h"
%}
%token NUM
%left '+' '-'
%left '*'
%right UMINUS
%%
list    : /* empty */
        | list line
        ;
line    : expr ';'              { results.push_back($1); }
        | error ';'             { ++recovered; }
        ;
expr    : expr '+' expr         { $$ = $1 + $3; }
        | expr '-' expr         { $$ = $1 - $3; }
        | expr '*' expr         { $$ = $1 * $3; }
        | '-' expr %prec UMINUS { $$ = -$2; }
        | '(' expr ')'          { $$ = $2; }
        | NUM
        ;
%%
